#include "history/window_activation.h"

#include <QX11Info>

namespace history {

// Qt asks for the focus with the time of the last X event it saw. The shortcut's key press went
// to a connection of its own, and a show request comes over a local socket, so that time is old
// and the server or the window manager would turn the request down. A fresh server time is the
// time of the user's action.
void mark_user_action()
{
    if (!QX11Info::isPlatformX11())
        return;
    const unsigned long now = QX11Info::getTimestamp();
    QX11Info::setAppTime(now);
    QX11Info::setAppUserTime(now);
}

void allow_other_process_to_activate()
{}

} // namespace history
