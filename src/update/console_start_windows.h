#pragma once

// Windows only, without Qt (the cross-built checks in tests/windows use it too).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace update {

// Adjusts the arguments of CreateProcessW by which the program, a GUI program without a console,
// starts the console helper: no console window (DETACHED_PROCESS; CREATE_NEW_CONSOLE and
// CREATE_NO_WINDOW would give the helper a console of its own, visible or hidden, whose handles
// would replace the standard handles), and the program's own standard handles passed on, so
// that the helper's output goes wherever the program's goes, a redirection included.
void start_without_console(DWORD *creation_flags, STARTUPINFOW *startup, bool *inherit_handles);

} // namespace update
