#pragma once

#include <QDateTime>
#include <QString>

// File names of an update: the downloaded archive, the unpacked new program, the helper.
namespace update {

// <update_dir>/<program_name>_update_<yyyyMMdd_HHmmss>.zip. Characters that Windows does not
// accept in a file name (the colon of "NORLAK:Snippora", among others) become '_', so the same
// name works on every platform.
QString archive_path(const QString &update_dir, const QString &program_name, const QDateTime &when);

// The base name of the installed program (after its last '\' or '/'), inside the update folder;
// empty when the installed path ends with a separator.
QString new_exe_path(const QString &update_dir, const QString &exe_location);

// "updater", with ".exe" on Windows.
QString helper_file_name();

} // namespace update
