#pragma once

#include "common/platform.h"

#include <QString>

// Where the program's data files (the window and tray icon) lie, seen from the executable's folder.
// Windows keeps everything in one folder beside the executable. Elsewhere an executable in a folder
// named "bin" finds them in ../share/snippora, as installed under a prefix (/usr, /usr/local, a
// temporary DESTDIR) and as the build folder lays them out; an executable in any other folder finds
// them beside it, as in an unpacked archive.
namespace install_layout {

// The data folder for an executable in exe_dir: a clean path with '/' separators. Only the text is
// looked at, nothing on disk.
QString data_folder(const QString &exe_dir, platform::Platform platform);

} // namespace install_layout
