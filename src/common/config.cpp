#include "common/config.h"

#include "common/native_path.h"
#include "common/snippora_config.h"

#include <QStandardPaths>

namespace config {

const char *const program_name = "NORLAK:Snippora";
const char *const program_version = "0.0.1";

const bool production_mode = SNIPPORA_PRODUCTION_MODE != 0;
const bool debug_mode = SNIPPORA_DEBUG_MODE != 0;

const char *const API_URL = SNIPPORA_API_URL;
const char *const DONATE_URL = "https://www." SNIPPORA_WEB_HOST "/donate";
const char *const RIBBON_DONATE_URL = "https://" SNIPPORA_WEB_HOST "/donate";
const char *const WEBSITE_URL = "https://www." SNIPPORA_WEB_HOST;

namespace {

using platform::Platform;

QString norlak_folder(Platform platform, const QString &overridden, const QString &data_location,
                      const char *windows_path, const char *leaf)
{
    if (!overridden.isEmpty())
        return native_path::separators(platform, overridden);
    if (platform == Platform::Windows)
        return QString::fromLatin1(windows_path);
    return native_path::join(platform, data_location, QStringLiteral("NORLAK/") + QLatin1String(leaf));
}

// Asked only where it is used: on Windows the folders are fixed.
QString data_location()
{
    if (platform::current == Platform::Windows)
        return QString();
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

} // namespace

QString db_dir(Platform platform, const QString &overridden, const QString &data_location)
{
    return norlak_folder(platform, overridden, data_location, "C:\\NORLAK\\DB", "DB");
}

QString db_path(Platform platform, const QString &db_dir)
{
    return native_path::separators(platform, db_dir + QStringLiteral("/MasterDB.db"));
}

QString update_dir(Platform platform, const QString &overridden, const QString &data_location)
{
    return norlak_folder(platform, overridden, data_location, "C:\\NORLAK\\Updates", "Updates");
}

QString DB_DIR()
{
    return db_dir(platform::current, QString::fromUtf8(SNIPPORA_HUB_DIR), data_location());
}

QString DB_PATH()
{
    return db_path(platform::current, DB_DIR());
}

QString UPDATE_DIR()
{
    return update_dir(platform::current, QString::fromUtf8(SNIPPORA_UPDATE_DIR), data_location());
}

} // namespace config
