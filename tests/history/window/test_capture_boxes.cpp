#include "common/dialogs.h"
#include "history/list/history_model.h"
#include "history/store/store_owner.h"
#include "history/window/app.h"
#include "support/capture.h"
#include "support/history_window.h"
#include "support/scripted_dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QSignalBlocker>
#include <QTest>

// When the box after a capture may open, and which clipboard changes capture skips: never on top
// of a question or an ending, and only the program's own copy-back is skipped.
class TestCaptureBoxes : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void an_ending_opens_no_box_data();
    void an_ending_opens_no_box();
    void a_capture_during_a_question_opens_no_box_data();
    void a_capture_during_a_question_opens_no_box();
    void copy_back_skips_only_its_own_change();

private:
    std::unique_ptr<ChannelCapture> m_capture;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
};

namespace {

QStringList notification_boxes()
{
    QStringList boxes;
    for (const Dialogs::Request &request : Dialogs::requests()) {
        if (request.title == QLatin1String("Notification"))
            boxes << request.text;
    }
    return boxes;
}

// Whether every entry of the list has reached the store (and its answer has been taken in).
bool all_stored(HistoryWindow &window)
{
    if (window->storeOwner()->pending_count() > 0)
        return false; // also the captures still on their way to the list
    const history::HistoryModel *model = window->entries();
    for (int p = 0; p < model->total(); ++p) {
        if (model->key_at(p) < 0)
            return false;
    }
    return true;
}

} // namespace

void TestCaptureBoxes::init()
{
    m_capture = std::make_unique<ChannelCapture>();
    m_dialogs = std::make_unique<ScriptedDialogs>();
}

void TestCaptureBoxes::cleanup()
{
    m_dialogs.reset();
    m_capture.reset();
}

void TestCaptureBoxes::an_ending_opens_no_box_data()
{
    QTest::addColumn<bool>("from_tray");
    QTest::newRow("tray Exit") << true;
    QTest::newRow("a signal") << false;
}

void TestCaptureBoxes::an_ending_opens_no_box()
{
    // A copy made while the program ends, during its wait for pending writes: stored, but a box
    // would hold the ending until someone clicks it.
    QFETCH(bool, from_tray);
    HistoryWindow window({"before"});
    window->toggle_notifications();
    QVERIFY(window->notificationsEnabled());
    if (from_tray)
        window->exitApplication();
    else
        window->end_program(QStringLiteral("signal SIGTERM"));
    QVERIFY(!window->notificationsEnabled());

    QApplication::clipboard()->setText("copied while ending");
    QCOMPARE(window->finish_pending_writes(10000), 0);
    window.wait_for_writes();
    QCOMPARE(window.stored(), QStringList({"before", "copied while ending"}));
    QCOMPARE(notification_boxes(), QStringList());
}

void TestCaptureBoxes::a_capture_during_a_question_opens_no_box_data()
{
    QTest::addColumn<QString>("question");
    QTest::newRow("copy-back question") << "Copy to Clipboard?";
    QTest::newRow("save question") << "Save Options";
    QTest::newRow("file dialog") << "Save Items";
}

void TestCaptureBoxes::a_capture_during_a_question_opens_no_box()
{
    QFETCH(QString, question);
    HistoryWindow window({"stored"});
    window->toggle_notifications();
    // While the question is open, another program copies; the question stays open until that
    // capture is stored and its answer has come back.
    bool asked = false;
    Dialogs::set_request_hook([&](const Dialogs::Request &request) {
        if (request.title == question && !asked) {
            asked = true;
            QApplication::clipboard()->setText("copied during the question");
        }
    });
    Dialogs::answer_when([&] { return !asked || all_stored(window); });
    Dialogs::push_answer(QMessageBox::Yes);
    Dialogs::push_file_answer(window.path("saved.json"), "JSON Files (*.json)");
    if (question == QLatin1String("Copy to Clipboard?"))
        window->item_double_clicked(window->entries()->index(0));
    else
        window->save_items();

    QVERIFY(asked);
    QCOMPARE(notification_boxes(), QStringList());
    // Kept as any other capture.
    window.wait_for_writes();
    QVERIFY(window.stored().contains("copied during the question"));
    QVERIFY(window.entries().contains("copied during the question"));
    QCOMPARE(notification_boxes(), QStringList());

    // The next capture, with nothing open, has its box.
    Dialogs::set_request_hook({});
    Dialogs::answer_when({});
    QApplication::clipboard()->setText("afterwards");
    QTRY_COMPARE(notification_boxes().size(), 1);
}

void TestCaptureBoxes::copy_back_skips_only_its_own_change()
{
    HistoryWindow window({"copied back"});
    {
        // The system reports the program's own write late or not at all (Windows reports clipboard
        // changes in its own time; a write can fail): here it never arrives.
        const QSignalBlocker unreported(QApplication::clipboard());
        window->item_double_clicked(window->entries()->index(0));
    }
    QCOMPARE(QApplication::clipboard()->text(), QString("copied back"));
    QCOMPARE(window.rows(), 1);

    // The next copy is someone else's: it is kept.
    QApplication::clipboard()->setText("someone else's copy");
    window.wait_for_captures();
    QCOMPARE(window.rows(), 2);

    // A change reported for the program's own write is still skipped once.
    window->item_double_clicked(window->entries()->index(0));
    QCOMPARE(QApplication::clipboard()->text(), QString("copied back"));
    window.wait_for_captures();
    QCOMPARE(window.rows(), 2);
    QApplication::clipboard()->setText("copied back"); // the same text, copied by someone else
    window.wait_for_captures();
    QCOMPARE(window.rows(), 3);
    window.wait_for_writes();
    QCOMPARE(window.stored(), QStringList({"copied back", "someone else's copy", "copied back"}));
}

QTEST_MAIN(TestCaptureBoxes)
#include "test_capture_boxes.moc"
