#pragma once

#include <QObject>
#include <QString>

namespace history {

class GlobalShortcut;

// The shortcut that brings up the window from anywhere, as it is in force: registered with the
// system (GlobalShortcut), named in the tray's tooltip and the search field's placeholder, and
// changed from the settings window while the program runs.
class ShowShortcut : public QObject
{
    Q_OBJECT

public:
    enum class State {
        Unknown,     // no global shortcut given (yet)
        Off,         // the user turned it off
        InForce,     // registered: setting() brings up the window
        Unavailable, // setting() could not be registered; problem() says why
    };

    explicit ShowShortcut(QObject *parent = nullptr);

    // At start: registers `setting` (the settings file's text, e.g. "Ctrl+Alt+V"; empty: off) with
    // `shortcut`. A shortcut that cannot be had writes one log record that names it, and the
    // program goes on without it.
    void start(GlobalShortcut *shortcut, const QString &setting);
    // Makes `setting` the shortcut in place of the one in force. When it cannot be had, *error
    // says why and the one in force stays as it was.
    bool change(const QString &setting, QString *error);
    // No shortcut from now.
    void turn_off();

    State state() const { return m_state; }
    // The shortcut's text ("Ctrl+Alt+V"): the one in force, or the one that could not be had.
    QString setting() const { return m_setting; }
    QString problem() const { return m_problem; }
    bool can_change() const { return m_shortcut != nullptr; }

    // The texts that name the shortcut: the tray icon's tooltip, the search field's placeholder;
    // empty while no global shortcut was given.
    QString tray_tooltip() const;
    QString search_placeholder() const;

signals:
    // The shortcut in force was pressed.
    void activated();
    // state(), setting() or problem() changed.
    void changed();

private:
    bool register_setting(const QString &setting, QString *error);
    void set_state(State state, const QString &setting, const QString &problem);

    GlobalShortcut *m_shortcut = nullptr;
    State m_state = State::Unknown;
    QString m_setting;
    QString m_problem;
};

} // namespace history
