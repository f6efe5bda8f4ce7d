#include "update/console_start_windows.h"

namespace update {

namespace {

bool is_handle(HANDLE handle)
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

} // namespace

void start_without_console(DWORD *creation_flags, STARTUPINFOW *startup, bool *inherit_handles)
{
    *creation_flags = (*creation_flags & ~DWORD(CREATE_NEW_CONSOLE | CREATE_NO_WINDOW)) | DETACHED_PROCESS;
    const HANDLE handles[] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                              GetStdHandle(STD_ERROR_HANDLE)};
    bool any = false;
    for (const HANDLE handle : handles) {
        // Only inheritable handles reach the child; a handle the program inherited already is.
        if (is_handle(handle) && SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
            any = true;
    }
    if (!any)
        return; // nothing to pass on: the helper's output goes nowhere, as the program's does
    startup->dwFlags |= STARTF_USESTDHANDLES;
    startup->hStdInput = is_handle(handles[0]) ? handles[0] : nullptr;
    startup->hStdOutput = is_handle(handles[1]) ? handles[1] : nullptr;
    startup->hStdError = is_handle(handles[2]) ? handles[2] : nullptr;
    *inherit_handles = true;
}

} // namespace update
