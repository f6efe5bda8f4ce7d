#include "history/desktop/global_shortcut.h"

namespace history {

std::unique_ptr<GlobalShortcut> GlobalShortcut::create(QObject *parent)
{
    return std::make_unique<UnavailableGlobalShortcut>(
        QStringLiteral("Global shortcuts are not available on this system. Bind \"snippora --show\" to a key in the "
                       "desktop's own shortcut settings instead."),
        parent);
}

} // namespace history
