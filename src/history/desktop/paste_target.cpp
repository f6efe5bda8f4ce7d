#include "history/desktop/paste_target.h"

#include <utility>

namespace history {

UnavailablePasteTarget::UnavailablePasteTarget(QString reason)
    : m_reason(std::move(reason))
{}

bool UnavailablePasteTarget::send_keys(const QKeySequence &, QString *error)
{
    *error = m_reason;
    return false;
}

} // namespace history
