#include "history/desktop/global_shortcut.h"

#include <utility>

namespace history {

UnavailableGlobalShortcut::UnavailableGlobalShortcut(QString reason, QObject *parent)
    : GlobalShortcut(parent)
    , m_reason(std::move(reason))
{}

bool UnavailableGlobalShortcut::register_shortcut(const QKeySequence &, QString *error)
{
    *error = m_reason;
    return false;
}

} // namespace history
