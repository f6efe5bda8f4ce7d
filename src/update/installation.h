#pragma once

#include <QString>

namespace update {

class UpdatePlatform;

// Writes the update helper that this program carries into `folder` (replacing any file of its
// name) with its run permission. Gives its path in `path`.
bool write_update_helper(const QString &folder, QString *path, QString *error);

// The installation after a finished download: unpacks `archive` into `update_dir` (creating it if
// needed), writes the helper out, starts it with the installed path and the new program's path,
// and ends the program with status 0 through `platform`. Returns false with a description when a
// step fails; then nothing is started and the program goes on.
bool install_update(const QString &archive, const QString &exe_location, const QString &update_dir,
                    UpdatePlatform &platform, QString *error);

// install_update, with a failure shown in the "Update Error" box. True when the program was told
// to end (the system's platform never returns then).
bool on_download_complete(const QString &file_path, const QString &exe_location, const QString &update_dir,
                          UpdatePlatform &platform);

} // namespace update
