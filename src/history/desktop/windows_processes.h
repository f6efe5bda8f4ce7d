#pragma once

// What the Windows desktop files ask of another process. Windows only.

#include <QString>

#include <windows.h>

namespace history {

// The file name of the program that runs process `pid` ("notepad.exe"), or empty where the
// process is gone or will not say.
QString program_file_name(DWORD pid);

// The file name of the program whose thread made `window`, or empty.
QString program_file_name_of(HWND window);

} // namespace history
