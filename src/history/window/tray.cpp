#include "history/window/tray.h"

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace history {

Tray::Tray(const QIcon &icon, QObject *parent)
    : QObject(parent)
    , m_icon(new QSystemTrayIcon(this))
    , m_menu(std::make_unique<QMenu>())
{
    m_icon->setIcon(icon);
    m_icon->show();
    m_icon->setContextMenu(m_menu.get());
}

Tray::~Tray() = default;

} // namespace history
