#include "history/desktop/paste_target.h"

namespace history {

std::unique_ptr<PasteTarget> PasteTarget::create()
{
    return std::make_unique<UnavailablePasteTarget>(
        QStringLiteral("pasting into another window is not available on this system"));
}

} // namespace history
