#pragma once

#include "common/platform.h"

#include <QDateTime>
#include <QString>

// File names of an update: the downloaded archive, the unpacked new program, the helper.
namespace update {

// Each path is in the separators of `platform`.

// <update_dir>/<program_name>_update_<yyyyMMdd_HHmmss>.zip. Characters that Windows does not
// accept in a file name (the colon of "NORLAK:Snippora", among others) become '_', so the same
// name works on every platform.
QString archive_path(const QString &update_dir, const QString &program_name, const QDateTime &when,
                     platform::Platform platform = platform::current);

// The base name of the installed program (after its last '\' or '/'), inside the update folder;
// empty when the installed path ends with a separator.
QString new_exe_path(const QString &update_dir, const QString &exe_location,
                     platform::Platform platform = platform::current);

// "updater", with ".exe" on Windows, where a program is started by its extension.
QString helper_file_name(platform::Platform platform = platform::current);

// The helper's file inside `folder`.
QString helper_path(const QString &folder, platform::Platform platform = platform::current);

} // namespace update
