#include "history/desktop/history_limits.h"
#include "history/list/history_model.h"
#include "history/window/history_upkeep.h"
#include "history/window/settings_window.h"
#include "support/capture.h"
#include "support/foreign_lock.h"
#include "support/history_window.h"
#include "support/scripted_dialogs.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

QAction *tray_action(history::App &app, const QString &text)
{
    for (QAction *action : app.trayMenu()->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

// Clearing the history from the tray, and the window keeping the history within its limits.
class TestClearHistory : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void clear_asks_first_data();
    void clear_asks_first();
    void limits_changed_in_settings_forget_at_close();
    void limits_in_the_settings_given_forget_at_once();
    void ending_cancels_a_clear_under_way();

private:
    QByteArray file_bytes() const;

    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<ChannelCapture> m_capture;
    std::unique_ptr<HistoryWindow> m_window;
};

void TestClearHistory::init()
{
    m_dialogs = std::make_unique<ScriptedDialogs>();
    m_capture = std::make_unique<ChannelCapture>();
}

void TestClearHistory::cleanup()
{
    m_window.reset();
    m_capture.reset();
    m_dialogs.reset();
}

QByteArray TestClearHistory::file_bytes() const
{
    QFile file(m_window->store_path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestClearHistory::clear_asks_first_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("no keeps everything") << false;
    QTest::newRow("yes deletes everything") << true;
}

void TestClearHistory::clear_asks_first()
{
    QFETCH(bool, yes);
    const QStringList texts{"first-secret-0001", "second-secret-0002", "first-secret-0001"};
    m_window = std::make_unique<HistoryWindow>(texts);
    m_capture->clear();
    QAction *clear = tray_action(m_window->app(), QString::fromUtf8("Clear history…"));
    QVERIFY(clear);

    Dialogs::push_answer(yes ? QMessageBox::Yes : QMessageBox::No);
    clear->trigger();
    QCOMPARE(Dialogs::requests().size(), 1);
    const Dialogs::Request &asked = Dialogs::requests().front();
    QCOMPARE(asked.kind, QStringLiteral("question"));
    QCOMPARE(asked.title, QStringLiteral("Clear History"));
    QCOMPARE(asked.default_button, QMessageBox::No);
    m_window->wait_for_writes();

    if (!yes) {
        QCOMPARE(m_window->entries(), texts);
        QCOMPARE(m_window->stored(), texts);
        QVERIFY(m_capture->log.isEmpty());
        return;
    }
    QCOMPARE(m_window->rows(), 0);
    QCOMPARE(m_window->stored(), QStringList());
    QCOMPARE(m_capture->log, QStringList{"Cleared the history: deleted 3 entries."});
    const QByteArray bytes = file_bytes();
    QVERIFY(!bytes.isEmpty());
    QVERIFY(!bytes.contains("first-secret-0001"));
    QVERIFY(!bytes.contains("second-secret-0002"));

    // The history goes on from empty.
    QApplication::clipboard()->setText(QStringLiteral("after the clear"));
    m_window->wait_for_captures();
    m_window->wait_for_writes();
    QCOMPARE(m_window->entries(), QStringList{"after the clear"});
    QCOMPARE(m_window->stored(), QStringList{"after the clear"});
}

void TestClearHistory::limits_changed_in_settings_forget_at_close()
{
    m_window = std::make_unique<HistoryWindow>(QStringList{"one", "two", "three", "four", "five"});
    QSettings settings(m_window->path(QStringLiteral("Snippora.conf")), QSettings::IniFormat);
    m_window->app().use_settings(&settings);
    m_capture->clear();
    auto *upkeep = m_window->app().findChild<history::HistoryUpkeep *>();
    QVERIFY(upkeep);
    QSignalSpy passes(upkeep, &history::HistoryUpkeep::pass_finished);

    m_window->app().show_settings();
    history::SettingsWindow *window = m_window->app().settingsWindow();
    auto *keep = window->findChild<QSpinBox *>(QStringLiteral("keep_at_most"));
    QVERIFY(keep);
    QCOMPARE(keep->text(), QStringLiteral("No limit"));
    keep->setValue(2);
    QCOMPARE(history::read_history_limits(settings).keep_at_most, 2);
    // Nothing goes while the limits are being edited.
    QTest::qWait(0);
    QCOMPARE(passes.count(), 0);
    QCOMPARE(m_window->rows(), 5);

    window->close();
    QTRY_COMPARE(passes.count(), 1);
    QCOMPARE(passes.at(0).at(0).toLongLong(), qint64(3));
    QCOMPARE(m_window->entries(), (QStringList{"four", "five"}));
    QCOMPARE(m_window->stored(), (QStringList{"four", "five"}));
    QCOMPARE(m_capture->log, QStringList{"Forgot 3 entries beyond the history's limits."});
}

void TestClearHistory::limits_in_the_settings_given_forget_at_once()
{
    m_window = std::make_unique<HistoryWindow>(QStringList{"one", "two", "three"});
    QSettings settings(m_window->path(QStringLiteral("Snippora.conf")), QSettings::IniFormat);
    settings.setValue(QString::fromLatin1(history::kKeepAtMostKey), 1);
    settings.setValue(QString::fromLatin1(history::kForgetAfterDaysKey), QStringLiteral("soon")); // no limit
    m_capture->clear();
    // The history is loaded already: the pass runs once the settings are there.
    auto *upkeep = m_window->app().findChild<history::HistoryUpkeep *>();
    QSignalSpy passes(upkeep, &history::HistoryUpkeep::pass_finished);
    m_window->app().use_settings(&settings);
    QTRY_COMPARE(passes.count(), 1);
    QCOMPARE(m_window->entries(), QStringList{"three"});
    QCOMPARE(m_window->stored(), QStringList{"three"});
    QVERIFY(m_capture->log.contains(QStringLiteral("Forgot 2 entries beyond the history's limits.")));
}

void TestClearHistory::ending_cancels_a_clear_under_way()
{
    // The clear waits for another program's lock; the program is asked to end meanwhile. The
    // ending does not wait for the clear: it is cancelled and deletes nothing.
    m_window = std::make_unique<HistoryWindow>(QStringList{"A", "B", "C"});
    auto lock = std::make_unique<ForeignLock>(m_window->store_path());
    m_capture->clear();
    Dialogs::push_answer(QMessageBox::Yes);
    QTimer::singleShot(100, &m_window->app(), [&] { (*m_window)->end_program("a test"); });
    QTimer::singleShot(300, &m_window->app(), [&] { lock.reset(); });
    QAction *clear = tray_action(m_window->app(), QString::fromUtf8("Clear history…"));
    QVERIFY(clear);
    clear->trigger();
    QCOMPARE(m_window->stored(), QStringList({"A", "B", "C"}));
    QCOMPARE(m_window->entries(), QStringList({"A", "B", "C"}));
    QCOMPARE(m_capture->log, QStringList{"Ending on request: a test."});
    QVERIFY(m_capture->out.isEmpty());
}

QTEST_MAIN(TestClearHistory)
#include "test_clear_history.moc"
