#include "history/desktop/window_activation.h"

#include <QWidget>

namespace history {

void bring_up(QWidget *window)
{
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
    take_focus(window);
}

} // namespace history
