#include "history/desktop/clipboard_owner.h"

#include <QFileInfo>

#include <windows.h>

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

class WindowsClipboardOwner final : public ClipboardOwner
{
public:
    QStringList names() override
    {
        const HWND owner = GetClipboardOwner();
        if (!owner)
            return {};
        DWORD pid = 0;
        GetWindowThreadProcessId(owner, &pid);
        if (pid == 0)
            return {};
        const ProcessHandle process(pid);
        if (!process.get())
            return {};
        std::vector<wchar_t> path(32768);
        DWORD size = static_cast<DWORD>(path.size());
        if (!QueryFullProcessImageNameW(process.get(), 0, path.data(), &size))
            return {};
        return {QFileInfo(QString::fromWCharArray(path.data(), static_cast<int>(size))).fileName()};
    }
};

} // namespace

std::unique_ptr<ClipboardOwner> ClipboardOwner::create()
{
    return std::make_unique<WindowsClipboardOwner>();
}

} // namespace history
