#include "history/window/pause_tray.h"

#include "common/config.h"
#include "history/desktop/capture_pause.h"
#include "history/window/show_shortcut.h"
#include "history/window/tray.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

namespace history {

namespace {

// The icon as the style greys a disabled one, in every size it has.
QIcon greyed(const QIcon &icon)
{
    QIcon result;
    for (const QSize &size : icon.availableSizes())
        result.addPixmap(icon.pixmap(size, QIcon::Disabled));
    return result;
}

} // namespace

PauseTray::PauseTray(Tray *tray, CapturePause *pause, ShowShortcut *shortcut, QAction *before, QObject *parent)
    : QObject(parent)
    , m_tray(tray)
    , m_pause(pause)
    , m_shortcut(shortcut)
    , m_icon(tray->icon()->icon())
    , m_paused_icon(greyed(m_icon))
{
    QMenu *menu = m_tray->menu();
    m_pause_menu = new QMenu(QStringLiteral("Pause capturing"), menu);
    m_pause_menu->setObjectName(QStringLiteral("pause_menu"));
    m_pause_menu->addAction(QStringLiteral("For this session"), m_pause, &CapturePause::pause);
    m_pause_menu->addAction(QStringLiteral("For 1 hour"), m_pause, &CapturePause::pause_for_an_hour);
    m_pause_menu->addAction(QStringLiteral("Until I resume"), m_pause, &CapturePause::pause_until_resumed);
    menu->insertMenu(before, m_pause_menu);
    m_resume = new QAction(QStringLiteral("Resume capturing"), menu);
    connect(m_resume, &QAction::triggered, m_pause, &CapturePause::resume);
    menu->insertAction(before, m_resume);

    connect(m_pause, &CapturePause::changed, this, &PauseTray::show_state);
    connect(m_shortcut, &ShowShortcut::changed, this, &PauseTray::show_state);
    show_state();
}

QString PauseTray::tooltip() const
{
    const QString shortcut = m_shortcut->tray_tooltip();
    QString pause;
    switch (m_pause->state()) {
    case CapturePause::State::Capturing:
        return shortcut;
    case CapturePause::State::Paused:
        pause = QStringLiteral("capturing paused");
        break;
    case CapturePause::State::PausedForAnHour:
        pause = QStringLiteral("capturing paused until %1").arg(m_pause->until_text());
        break;
    case CapturePause::State::PausedUntilResumed:
        pause = QStringLiteral("capturing paused until you resume it");
        break;
    }
    const QString before = shortcut.isEmpty() ? QString::fromUtf8(config::program_name) : shortcut;
    return QStringLiteral("%1 · %2").arg(before, pause);
}

void PauseTray::show_state()
{
    const bool paused = m_pause->state() != CapturePause::State::Capturing;
    m_pause_menu->menuAction()->setVisible(!paused);
    m_resume->setVisible(paused);
    m_tray->icon()->setIcon(paused ? m_paused_icon : m_icon);
    m_tray->icon()->setToolTip(tooltip());
}

} // namespace history
