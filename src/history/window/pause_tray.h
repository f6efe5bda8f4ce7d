#pragma once

#include <QIcon>
#include <QObject>

class QAction;
class QMenu;

namespace history {

class CapturePause;
class ShowShortcut;
class Tray;

// Pausing capture from the tray: while capturing, a "Pause capturing" submenu (for this run, for
// 1 hour, until resumed); while paused, "Resume capturing" in its place, a greyed icon and the
// pause named in the tooltip after the shortcut's text.
class PauseTray : public QObject
{
    Q_OBJECT

public:
    // The items go into the tray's menu before `before`.
    PauseTray(Tray *tray, CapturePause *pause, ShowShortcut *shortcut, QAction *before, QObject *parent);

    // The tooltip: the shortcut's text, with the pause after it while paused.
    QString tooltip() const;

private:
    void show_state();

    Tray *m_tray;
    CapturePause *m_pause;
    ShowShortcut *m_shortcut;
    QIcon m_icon;
    QIcon m_paused_icon;
    QMenu *m_pause_menu = nullptr;
    QAction *m_resume = nullptr;
};

} // namespace history
