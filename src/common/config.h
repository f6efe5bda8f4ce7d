#pragma once

#include "common/platform.h"

#include <QString>

// Compiled-in configuration. The host and both switches come from the build (snippora_config.h);
// the hub access key is a setting of the installation and is read by the hub client, not here.
namespace config {

constexpr int program_id = 5;
extern const char *const program_name;    // "NORLAK:Snippora", also the window title
extern const char *const program_version; // "0.0.1"

extern const bool production_mode;
extern const bool debug_mode;

extern const char *const API_URL;
extern const char *const DONATE_URL;
extern const char *const RIBBON_DONATE_URL;
extern const char *const WEBSITE_URL;

// Folder of the hub database: C:\NORLAK\DB on Windows, <generic data location>/NORLAK/DB elsewhere,
// or the folder given to the build.
QString DB_DIR();
// DB_DIR joined with MasterDB.db.
QString DB_PATH();
// The update folder: C:\NORLAK\Updates on Windows, <generic data location>/NORLAK/Updates elsewhere,
// or the folder given to the build.
QString UPDATE_DIR();

// The same for a given platform: `overridden` is the build's folder (empty for none), in the
// platform's separators; `data_location` is the generic data location, used only off Windows.
QString db_dir(platform::Platform platform, const QString &overridden, const QString &data_location);
QString db_path(platform::Platform platform, const QString &db_dir);
QString update_dir(platform::Platform platform, const QString &overridden, const QString &data_location);

} // namespace config
