#include "history/desktop/clipboard_owner.h"

namespace history {

namespace {

class UnknownClipboardOwner final : public ClipboardOwner
{
public:
    QStringList names() override { return {}; }
};

} // namespace

std::unique_ptr<ClipboardOwner> ClipboardOwner::create()
{
    return std::make_unique<UnknownClipboardOwner>();
}

} // namespace history
