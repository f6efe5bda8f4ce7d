#include "history/desktop/clipboard_owner.h"

#include "history/desktop/windows_processes.h"

namespace history {

namespace {

class WindowsClipboardOwner final : public ClipboardOwner
{
public:
    QStringList names() override
    {
        const HWND owner = GetClipboardOwner();
        if (!owner)
            return {};
        const QString name = program_file_name_of(owner);
        if (name.isEmpty())
            return {};
        return {name};
    }
};

} // namespace

std::unique_ptr<ClipboardOwner> ClipboardOwner::create()
{
    return std::make_unique<WindowsClipboardOwner>();
}

} // namespace history
