// A stand-in for the main program in the Windows checks, built as a GUI and as a console program
// by the same CMake function as the real ones:
//   standin print <text>                 writes <text> and a line end to standard output
//   standin start <program> [<argument>...]
//       starts <program> as the main program starts the update helper, waits for it and returns
//       its exit code
//   standin start-no-window <program> [<argument>...]
//       the same with CREATE_NO_WINDOW alone, for comparison
#include "update/console_start_windows.h"

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// The arguments are quoted whole; none of the checks passes one with a double quote.
int start(int argc, wchar_t *argv[], bool without_console)
{
    const wchar_t *program = argv[0];
    std::wstring command_line;
    for (int i = 0; i < argc; ++i)
        command_line += (i ? L" \"" : L"\"") + std::wstring(argv[i]) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW;
    bool inherit = false;
    if (without_console)
        update::start_without_console(&flags, &startup, &inherit);
    if (!CreateProcessW(program, command_line.data(), nullptr, nullptr, inherit, flags, nullptr, nullptr, &startup,
                        &process))
        return 100;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 101;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return int(code);
}

} // namespace

int wmain(int argc, wchar_t *argv[])
{
    if (argc == 3 && std::wcscmp(argv[1], L"print") == 0) {
        std::printf("%ls\n", argv[2]);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc >= 3 && std::wcscmp(argv[1], L"start") == 0)
        return start(argc - 2, argv + 2, true);
    if (argc >= 3 && std::wcscmp(argv[1], L"start-no-window") == 0)
        return start(argc - 2, argv + 2, false);
    std::fprintf(stderr, "usage: standin print <text> | start[-no-window] <program> [<argument>...]\n");
    return 2;
}
