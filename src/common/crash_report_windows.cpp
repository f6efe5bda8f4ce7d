#include "common/crash_report.h"

#include <windows.h>

#include <cstdio>

namespace crash_report {

namespace {

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS *info)
{
    const EXCEPTION_RECORD *record = info->ExceptionRecord;
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCWSTR>(record->ExceptionAddress), &module);
    wchar_t name[MAX_PATH] = L"?";
    if (module)
        GetModuleFileNameW(module, name, MAX_PATH);
    std::fprintf(stderr, "\nsnippora: fatal exception 0x%08lx at %ls+0x%llx\n", record->ExceptionCode, name,
                 static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(record->ExceptionAddress)
                                                 - reinterpret_cast<ULONG_PTR>(module)));
    std::fflush(stderr);
    return EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

void install()
{
    SetUnhandledExceptionFilter(on_unhandled_exception);
}

} // namespace crash_report
