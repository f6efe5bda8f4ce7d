#pragma once

#include <QObject>

#include <memory>

class QIcon;
class QMenu;
class QSystemTrayIcon;

namespace history {

// The program's icon in the system tray and its menu. The window fills the menu and answers the
// icon's clicks.
class Tray : public QObject
{
    Q_OBJECT

public:
    Tray(const QIcon &icon, QObject *parent);
    ~Tray() override;

    QSystemTrayIcon *icon() const { return m_icon; }
    QMenu *menu() const { return m_menu.get(); }

private:
    QSystemTrayIcon *m_icon = nullptr;
    // A menu has no parent widget here: the tray keeps it for as long as it lives.
    std::unique_ptr<QMenu> m_menu;
};

} // namespace history
