#include "history/desktop/windows_processes.h"

#include <QFileInfo>

#include <vector>

namespace history {

namespace {

// A process handle that closes itself.
class ProcessHandle
{
public:
    explicit ProcessHandle(DWORD pid)
        : m_handle(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid))
    {}
    ~ProcessHandle()
    {
        if (m_handle)
            CloseHandle(m_handle);
    }
    ProcessHandle(const ProcessHandle &) = delete;
    ProcessHandle &operator=(const ProcessHandle &) = delete;
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

} // namespace

QString program_file_name(DWORD pid)
{
    if (pid == 0)
        return QString();
    const ProcessHandle process(pid);
    if (!process.get())
        return QString();
    std::vector<wchar_t> path(32768);
    DWORD size = static_cast<DWORD>(path.size());
    if (!QueryFullProcessImageNameW(process.get(), 0, path.data(), &size))
        return QString();
    return QFileInfo(QString::fromWCharArray(path.data(), static_cast<int>(size))).fileName();
}

QString program_file_name_of(HWND window)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return program_file_name(pid);
}

} // namespace history
