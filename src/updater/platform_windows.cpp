#include "updater/platform.h"

#include <windows.h>

namespace updater {

namespace {

// Closes a Windows handle on every path out.
class OwnedHandle
{
public:
    explicit OwnedHandle(HANDLE handle)
        : m_handle(handle)
    {}
    ~OwnedHandle()
    {
        if (m_handle && m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }
    OwnedHandle(const OwnedHandle &) = delete;
    OwnedHandle &operator=(const OwnedHandle &) = delete;

private:
    HANDLE m_handle;
};

// One argument quoted by the rules the C runtime uses to split a command line.
std::wstring quote_argument(const std::wstring &argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    for (auto it = argument.begin();; ++it) {
        size_t backslashes = 0;
        while (it != argument.end() && *it == L'\\') {
            ++it;
            ++backslashes;
        }
        if (it == argument.end()) {
            quoted.append(backslashes * 2, L'\\');
            break;
        }
        if (*it == L'"') {
            quoted.append(backslashes * 2 + 1, L'\\');
            quoted.push_back(*it);
        } else {
            quoted.append(backslashes, L'\\');
            quoted.push_back(*it);
        }
    }
    quoted.push_back(L'"');
    return quoted;
}

// The system's text for `code`. Some texts name the file they are about as "%1" ("%1 is not a
// valid Win32 application."): `subject` stands in its place.
std::string describe(DWORD code, const std::wstring &subject = std::wstring())
{
    wchar_t *buffer = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                            | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::wstring message = length ? std::wstring(buffer, length) : std::wstring();
    if (buffer)
        LocalFree(buffer);
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' '))
        message.pop_back();
    if (message.empty())
        return "error " + std::to_string(code);
    for (std::size_t at = message.find(L"%1"); at != std::wstring::npos; at = message.find(L"%1", at + subject.size()))
        message.replace(at, 2, subject);
    const int size = WideCharToMultiByte(CP_UTF8, 0, message.data(), int(message.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, message.data(), int(message.size()), utf8.data(), size, nullptr, nullptr);
    return utf8;
}

} // namespace

bool move_path(const std::filesystem::path &from, const std::filesystem::path &to, std::string &error)
{
    // MOVEFILE_COPY_ALLOWED: across drives the system copies the file and deletes the source.
    if (MoveFileExW(from.c_str(), to.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH))
        return true;
    error = describe(GetLastError(), from.wstring());
    return false;
}

bool start_program(const std::filesystem::path &program, std::string &error)
{
    const std::wstring application = program.wstring();
    // CreateProcessW may write into the command line, so it gets its own buffer.
    std::wstring command_line = quote_argument(application);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        error = describe(GetLastError(), application);
        return false;
    }
    OwnedHandle process_handle(process.hProcess);
    OwnedHandle thread_handle(process.hThread);
    return true;
}

} // namespace updater
