#pragma once

#include <QDateTime>
#include <QObject>

#include <functional>

class QSettings;
class QTimer;

namespace history {

// A pause that outlives the program, in the per-user settings file: the time it ends (ISO 8601,
// UTC, "2026-05-04T13:00:00Z") or "resume" for one that lasts until the user resumes. A pause
// for this run only is never written.
inline constexpr char kPausedUntilKey[] = "privacy/paused_until";

// Whether clipboard changes are captured now. The user pauses capturing for this run, for an
// hour or until resuming it, and resumes it; each of these writes one log record, and a timed
// pause ends by itself with its own record. The time comes from `now`, so tests can move it.
class CapturePause : public QObject
{
    Q_OBJECT

public:
    enum class State {
        Capturing,
        Paused,            // for this run, until resumed
        PausedForAnHour,   // until until()
        PausedUntilResumed // also over restarts
    };
    using Clock = std::function<QDateTime()>;

    static constexpr int kTimedPauseSeconds = 60 * 60;

    explicit CapturePause(Clock now = &QDateTime::currentDateTimeUtc, QObject *parent = nullptr);

    // The settings file (not owned; null: none) that keeps a pause over restarts. A pause that an
    // earlier run left there and that has not ended is in force from now, with its record; one
    // that ended meanwhile is taken out of the file.
    void use_settings(QSettings *settings);

    void pause();
    void pause_for_an_hour();
    void pause_until_resumed();
    void resume();

    // Whether a clipboard change is kept now. A timed pause whose end has come ends here, in case
    // its timer has not run yet (a machine that slept).
    bool capturing();
    State state() const { return m_state; }
    // When a timed pause ends; invalid otherwise.
    QDateTime until() const { return m_until; }
    // The end of a timed pause as the person reads it: local time, "14:05".
    QString until_text() const;
    // Ends a timed pause whose time has come; its timer calls it.
    void end_if_due();

signals:
    // state() changed.
    void changed();

private:
    void enter(State state, const QDateTime &until, const QString &record);
    void arm_timer();
    void write_setting();

    Clock m_now;
    QSettings *m_settings = nullptr;
    QTimer *m_timer = nullptr;
    State m_state = State::Capturing;
    QDateTime m_until;
};

} // namespace history
