#include "history/desktop/capture_pause.h"
#include "support/capture.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using history::CapturePause;

Q_DECLARE_METATYPE(CapturePause::State)

namespace {

const QDateTime kStart(QDate(2026, 5, 4), QTime(12, 0), Qt::UTC);
const QString kKey = QString::fromLatin1(history::kPausedUntilKey);

} // namespace

class TestCapturePause : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pause_and_resume_data();
    void pause_and_resume();
    void timed_pause_ends_by_itself();
    void timed_pause_ends_at_the_next_copy_after_sleep();
    void pause_left_by_the_last_run_data();
    void pause_left_by_the_last_run();

private:
    // A pause on the fake clock and the test's settings file.
    std::unique_ptr<CapturePause> make_pause()
    {
        auto pause = std::make_unique<CapturePause>([this] { return m_now; });
        pause->use_settings(m_settings.get());
        return pause;
    }
    // What the next start reads.
    QVariant saved() const { return QSettings(m_settings->fileName(), QSettings::IniFormat).value(kKey); }
    QTimer *timer(CapturePause &pause) const { return pause.findChild<QTimer *>("pause_end"); }

    QDateTime m_now;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<ChannelCapture> m_capture;
};

void TestCapturePause::init()
{
    m_now = kStart;
    m_dir = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<QSettings>(m_dir->filePath("Snippora.conf"), QSettings::IniFormat);
    m_capture = std::make_unique<ChannelCapture>();
}

void TestCapturePause::cleanup()
{
    m_capture.reset();
    m_settings.reset();
    m_dir.reset();
}

void TestCapturePause::pause_and_resume_data()
{
    QTest::addColumn<int>("how");
    QTest::addColumn<CapturePause::State>("state");
    QTest::addColumn<QString>("record");
    QTest::addColumn<QVariant>("kept");

    QTest::newRow("this run") << 0 << CapturePause::State::Paused << "Capturing paused." << QVariant();
    QTest::newRow("an hour") << 1 << CapturePause::State::PausedForAnHour << "Capturing paused for 1 hour."
                             << QVariant("2026-05-04T13:00:00Z");
    QTest::newRow("until resumed") << 2 << CapturePause::State::PausedUntilResumed << "Capturing paused until resumed."
                                   << QVariant("resume");
}

void TestCapturePause::pause_and_resume()
{
    QFETCH(int, how);
    QFETCH(CapturePause::State, state);
    QFETCH(QString, record);
    QFETCH(QVariant, kept);

    auto pause = make_pause();
    QSignalSpy changed(pause.get(), &CapturePause::changed);
    QVERIFY(pause->capturing());
    pause->resume(); // not paused: nothing to resume, nothing written
    QVERIFY(m_capture->log.isEmpty());
    QCOMPARE(changed.count(), 0);

    if (how == 0)
        pause->pause();
    else if (how == 1)
        pause->pause_for_an_hour();
    else
        pause->pause_until_resumed();
    QCOMPARE(pause->state(), state);
    QVERIFY(!pause->capturing());
    QVERIFY(!pause->capturing());
    QCOMPARE(saved(), kept);
    QCOMPARE(timer(*pause)->isActive(), how == 1);
    QCOMPARE(changed.count(), 1);

    pause->resume();
    QVERIFY(pause->capturing());
    QCOMPARE(saved(), QVariant());
    QVERIFY(!timer(*pause)->isActive());
    QCOMPARE(changed.count(), 2);
    QCOMPARE(m_capture->log, QStringList({record, "Capturing resumed."}));
}

void TestCapturePause::timed_pause_ends_by_itself()
{
    auto pause = make_pause();
    pause->pause_for_an_hour();
    QCOMPARE(pause->until(), kStart.addSecs(3600));
    QVERIFY(timer(*pause)->isActive());
    QCOMPARE(timer(*pause)->interval(), 3600 * 1000);

    // The timer woke a second early (timers are not exact): it waits for the rest.
    m_now = kStart.addSecs(3599);
    pause->end_if_due();
    QCOMPARE(pause->state(), CapturePause::State::PausedForAnHour);
    QCOMPARE(timer(*pause)->interval(), 1000);
    QCOMPARE(m_capture->log, QStringList({"Capturing paused for 1 hour."}));

    QSignalSpy changed(pause.get(), &CapturePause::changed);
    m_now = kStart.addSecs(3600);
    pause->end_if_due();
    QCOMPARE(pause->state(), CapturePause::State::Capturing);
    QVERIFY(!timer(*pause)->isActive());
    QCOMPARE(saved(), QVariant());
    QCOMPARE(changed.count(), 1);
    pause->end_if_due();
    QVERIFY(pause->capturing());
    QCOMPARE(m_capture->log,
             QStringList({"Capturing paused for 1 hour.", "Capturing resumed: the pause of 1 hour is over."}));
}

void TestCapturePause::timed_pause_ends_at_the_next_copy_after_sleep()
{
    auto pause = make_pause();
    pause->pause_for_an_hour();
    // The machine slept through the end: its timer has not run, the next copy finds it over.
    m_now = kStart.addSecs(5 * 3600);
    QVERIFY(pause->capturing());
    QVERIFY(pause->capturing());
    QCOMPARE(m_capture->log,
             QStringList({"Capturing paused for 1 hour.", "Capturing resumed: the pause of 1 hour is over."}));
}

void TestCapturePause::pause_left_by_the_last_run_data()
{
    QTest::addColumn<QString>("saved");
    QTest::addColumn<CapturePause::State>("state");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QVariant>("kept");

    QTest::newRow("until resumed") << "resume" << CapturePause::State::PausedUntilResumed
                                   << QStringList{"Capturing paused until resumed, as the last run left it."}
                                   << QVariant("resume");
    QTest::newRow("until resumed, by hand")
        << " Resume " << CapturePause::State::PausedUntilResumed
        << QStringList{"Capturing paused until resumed, as the last run left it."} << QVariant("resume");
    QTest::newRow("half an hour left")
        << "2026-05-04T12:30:00Z" << CapturePause::State::PausedForAnHour
        << QStringList{"Capturing paused until 2026-05-04T12:30:00Z, as the last run left it."}
        << QVariant("2026-05-04T12:30:00Z");
    QTest::newRow("in another time zone")
        << "2026-05-04T14:30:00+02:00" << CapturePause::State::PausedForAnHour
        << QStringList{"Capturing paused until 2026-05-04T12:30:00Z, as the last run left it."}
        << QVariant("2026-05-04T12:30:00Z");
    QTest::newRow("ended meanwhile") << "2026-05-04T11:59:59Z" << CapturePause::State::Capturing << QStringList()
                                     << QVariant();
    QTest::newRow("not a time") << "soon" << CapturePause::State::Capturing << QStringList() << QVariant("soon");
    QTest::newRow("none") << QString() << CapturePause::State::Capturing << QStringList() << QVariant();
}

void TestCapturePause::pause_left_by_the_last_run()
{
    QFETCH(QString, saved);
    QFETCH(CapturePause::State, state);
    QFETCH(QStringList, log);
    QFETCH(QVariant, kept);

    if (!saved.isNull())
        m_settings->setValue(kKey, saved);
    auto pause = make_pause();
    QCOMPARE(pause->state(), state);
    QCOMPARE(m_capture->log, log);
    QCOMPARE(this->saved(), kept);
    if (state == CapturePause::State::PausedForAnHour) {
        QCOMPARE(pause->until(), QDateTime(QDate(2026, 5, 4), QTime(12, 30), Qt::UTC));
        QCOMPARE(timer(*pause)->interval(), 30 * 60 * 1000);
    }
}

QTEST_GUILESS_MAIN(TestCapturePause)
#include "test_capture_pause.moc"
