#include "history/window/show_shortcut.h"

#include "common/config.h"
#include "common/log.h"
#include "history/desktop/global_shortcut.h"
#include "history/desktop/shortcut_keys.h"

namespace history {

namespace {

void log_unavailable(const QString &setting, const QString &error)
{
    logging::info(QStringLiteral("Global shortcut \"%1\" is not available: %2").arg(setting, error));
}

} // namespace

ShowShortcut::ShowShortcut(QObject *parent)
    : QObject(parent)
{}

void ShowShortcut::start(GlobalShortcut *shortcut, const QString &setting)
{
    if (m_shortcut)
        disconnect(m_shortcut, nullptr, this, nullptr);
    m_shortcut = shortcut;
    // Only the shortcut in force brings up the window.
    connect(m_shortcut, &GlobalShortcut::activated, this, [this] {
        if (m_state == State::InForce)
            emit activated();
    });
    if (setting.isEmpty()) {
        set_state(State::Off, QString(), QString());
        return;
    }
    QString error;
    if (!register_setting(setting, &error)) {
        log_unavailable(setting, error);
        set_state(State::Unavailable, setting, error);
        return;
    }
    set_state(State::InForce, setting, QString());
}

bool ShowShortcut::change(const QString &setting, QString *error)
{
    if (!m_shortcut) {
        *error = QStringLiteral("This run of the program has no global shortcut.");
        return false;
    }
    if (!register_setting(setting, error)) {
        log_unavailable(setting, *error);
        // A failed registration may have given up the chord held before: take it again.
        QString again;
        if (m_state == State::InForce && !register_setting(m_setting, &again)) {
            log_unavailable(m_setting, again);
            set_state(State::Unavailable, m_setting, again);
        }
        return false;
    }
    logging::info(QStringLiteral("Global shortcut is now \"%1\".").arg(setting));
    set_state(State::InForce, setting, QString());
    return true;
}

void ShowShortcut::turn_off()
{
    if (m_shortcut)
        m_shortcut->unregister();
    if (m_state != State::Off)
        logging::info(QStringLiteral("Global shortcut turned off."));
    set_state(State::Off, QString(), QString());
}

bool ShowShortcut::register_setting(const QString &setting, QString *error)
{
    QKeySequence sequence;
    return parse_shortcut(setting, &sequence, error) && m_shortcut->register_shortcut(sequence, error);
}

void ShowShortcut::set_state(State state, const QString &setting, const QString &problem)
{
    m_state = state;
    m_setting = setting;
    m_problem = problem;
    emit changed();
}

QString ShowShortcut::tray_tooltip() const
{
    const QString program = QString::fromUtf8(config::program_name);
    switch (m_state) {
    case State::Unknown:
        return QString();
    case State::Off:
        return QStringLiteral("%1 — no shortcut: set one in Settings…").arg(program);
    case State::InForce:
        return QStringLiteral("%1 — %2 brings up the history").arg(program, m_setting);
    case State::Unavailable:
        return QStringLiteral("%1 — %2").arg(program, m_problem);
    }
    return QString();
}

QString ShowShortcut::search_placeholder() const
{
    switch (m_state) {
    case State::Unknown:
        return QString();
    case State::Off:
        return QStringLiteral("Search history (Ctrl+F; no shortcut from anywhere: set one in Settings…)");
    case State::InForce:
        return QStringLiteral("Search history (Ctrl+F; %1 from anywhere)").arg(m_setting);
    case State::Unavailable:
        return QStringLiteral("Search history (Ctrl+F; %1 is not available: see Settings…)").arg(m_setting);
    }
    return QString();
}

} // namespace history
