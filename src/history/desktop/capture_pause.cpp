#include "history/desktop/capture_pause.h"

#include "common/log.h"

#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <utility>

namespace history {

namespace {

const char kUntilResumed[] = "resume";

QString utc_text(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODate);
}

} // namespace

CapturePause::CapturePause(Clock now, QObject *parent)
    : QObject(parent)
    , m_now(std::move(now))
    , m_timer(new QTimer(this))
{
    m_timer->setObjectName(QStringLiteral("pause_end"));
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &CapturePause::end_if_due);
}

void CapturePause::use_settings(QSettings *settings)
{
    m_settings = settings;
    if (!m_settings)
        return;
    const QString key = QString::fromLatin1(kPausedUntilKey);
    const QString saved = m_settings->value(key).toString().trimmed();
    if (saved.isEmpty())
        return;
    if (saved.compare(QLatin1String(kUntilResumed), Qt::CaseInsensitive) == 0) {
        enter(State::PausedUntilResumed, QDateTime(),
              QStringLiteral("Capturing paused until resumed, as the last run left it."));
        return;
    }
    const QDateTime until = QDateTime::fromString(saved, Qt::ISODate);
    if (!until.isValid())
        return; // not a time: left for the user to see, and not paused
    if (until <= m_now()) {
        // Ended while the program was not running.
        m_settings->remove(key);
        m_settings->sync();
        return;
    }
    enter(State::PausedForAnHour, until,
          QStringLiteral("Capturing paused until %1, as the last run left it.").arg(utc_text(until)));
}

void CapturePause::pause()
{
    enter(State::Paused, QDateTime(), QStringLiteral("Capturing paused."));
}

void CapturePause::pause_for_an_hour()
{
    // In whole seconds, as the settings file keeps it.
    const qint64 end_ms = m_now().addSecs(kTimedPauseSeconds).toMSecsSinceEpoch();
    const QDateTime until = QDateTime::fromSecsSinceEpoch((end_ms + 999) / 1000, Qt::UTC);
    enter(State::PausedForAnHour, until, QStringLiteral("Capturing paused for 1 hour."));
}

void CapturePause::pause_until_resumed()
{
    enter(State::PausedUntilResumed, QDateTime(), QStringLiteral("Capturing paused until resumed."));
}

void CapturePause::resume()
{
    if (m_state != State::Capturing)
        enter(State::Capturing, QDateTime(), QStringLiteral("Capturing resumed."));
}

QString CapturePause::until_text() const
{
    return m_until.toLocalTime().toString(QStringLiteral("HH:mm"));
}

bool CapturePause::capturing()
{
    end_if_due();
    return m_state == State::Capturing;
}

void CapturePause::end_if_due()
{
    if (m_state != State::PausedForAnHour)
        return;
    if (m_now() >= m_until)
        enter(State::Capturing, QDateTime(), QStringLiteral("Capturing resumed: the pause of 1 hour is over."));
    else
        arm_timer(); // woken early, or the clock was set back
}

void CapturePause::enter(State state, const QDateTime &until, const QString &record)
{
    m_state = state;
    m_until = until;
    logging::info(record);
    write_setting();
    if (m_state == State::PausedForAnHour)
        arm_timer();
    else
        m_timer->stop();
    emit changed();
}

void CapturePause::arm_timer()
{
    const qint64 left = std::max<qint64>(0, m_now().msecsTo(m_until));
    m_timer->start(int(std::min<qint64>(left, std::numeric_limits<int>::max())));
}

void CapturePause::write_setting()
{
    if (!m_settings)
        return;
    const QString key = QString::fromLatin1(kPausedUntilKey);
    switch (m_state) {
    case State::Capturing:
    case State::Paused:
        m_settings->remove(key);
        break;
    case State::PausedForAnHour:
        m_settings->setValue(key, utc_text(m_until));
        break;
    case State::PausedUntilResumed:
        m_settings->setValue(key, QString::fromLatin1(kUntilResumed));
        break;
    }
    m_settings->sync();
}

} // namespace history
