#include "history/list/entry_view.h"
#include "history/list/history_model.h"
#include "history/list/preview_text.h"
#include "history/window/app.h"
#include "history/window/preview_control.h"
#include "history/window/preview_window.h"
#include "support/capture.h"
#include "support/history_window.h"
#include "support/scripted_dialogs.h"

#include <SQLiteCpp/Statement.h>

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDateTime>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

class TestPreview : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opens_on_the_whole_text_data();
    void opens_on_the_whole_text();
    void long_text_shows_its_beginning_and_how_much_follows();
    void entry_deleted_elsewhere_says_so();
    void tooltips_and_preview_say_when_it_was_copied();

private:
    std::unique_ptr<ChannelCapture> m_capture;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
};

namespace {

// 40 lines of 78 characters: longer than the list shows of an entry (30 lines, 2,000 characters).
QString long_text()
{
    QStringList lines;
    for (int i = 1; i <= 40; ++i)
        lines << QString("line %1 ").arg(i, 2, 10, QChar('0')) + QString(70, QChar('x'));
    return lines.join('\n');
}

// The preview window once it shows the store's answer.
history::PreviewWindow *answered_preview(HistoryWindow &window)
{
    history::PreviewWindow *preview = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            preview = window->previews()->window();
            return preview && preview->isVisible() && preview->counts()->text() != "Reading the text…";
        },
        10000);
    return shown ? preview : nullptr;
}

// The pointer rests over `row` of the list: the view is asked for its tooltip.
void hover(HistoryWindow &window, int row)
{
    history::EntryView *list = window->listWidget();
    const QPoint at = list->visualRect(window->entries()->index(row)).center();
    const QPoint global = list->viewport()->mapToGlobal(at);
    QCursor::setPos(global);
    QHelpEvent event(QEvent::ToolTip, at, global);
    QApplication::sendEvent(list->viewport(), &event);
}

qint64 local_ms(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime).toMSecsSinceEpoch();
}

} // namespace

void TestPreview::init()
{
    m_capture = std::make_unique<ChannelCapture>();
    m_dialogs = std::make_unique<ScriptedDialogs>();
}

void TestPreview::cleanup()
{
    m_dialogs.reset();
    m_capture.reset();
}

void TestPreview::opens_on_the_whole_text_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Space in the list") << "list:Space";
    QTest::newRow("F3 in the list") << "list:F3";
    QTest::newRow("F3 in the search field") << "search:F3";
    QTest::newRow("Preview in the list's menu") << "menu";
}

void TestPreview::opens_on_the_whole_text()
{
    QFETCH(QString, how);
    const QString text = long_text();
    HistoryWindow window({"first", text, "third"});
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(&window.app()));
    // The list shows the entry cut.
    QVERIFY(window.shown().at(1).endsWith("more characters]"));
    history::EntryView *list = window->listWidget();
    list->setCurrentIndex(window->entries()->index(1));

    if (how == "menu") {
        // Opened on the entry under the pointer, whichever is current.
        list->setCurrentIndex(window->entries()->index(2));
        emit list->customContextMenuRequested(list->visualRect(window->entries()->index(1)).center());
        auto *menu = list->findChild<QMenu *>("entry_menu");
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), QString("Preview"));
        menu->actions().first()->trigger();
    } else {
        QWidget *target = how.startsWith("list") ? static_cast<QWidget *>(list) : window->searchField();
        target->setFocus();
        QTest::keyClick(target, how.endsWith("Space") ? Qt::Key_Space : Qt::Key_F3);
    }

    history::PreviewWindow *preview = answered_preview(window);
    QVERIFY(preview);
    QCOMPARE(preview->windowTitle(), QString("Preview"));
    QCOMPARE(preview->text()->toPlainText(), text);
    QVERIFY(preview->text()->isReadOnly());
    QCOMPARE(preview->counts()->text(), QString("3,159 characters, 40 lines"));
    QVERIFY(preview->copied()->isHidden()); // stored before times were kept
    QVERIFY(preview->more()->isHidden());
    QCOMPARE(window->searchField()->text(), QString()); // the key typed nothing
    QCOMPARE(window.entries(), QStringList({"first", text, "third"}));

    QTRY_VERIFY(preview->isActiveWindow());
    QTest::keyClick(preview->text(), Qt::Key_Escape);
    QTRY_VERIFY(!preview->isVisible());
    QVERIFY(window->isVisible()); // Esc closed the preview only
}

void TestPreview::long_text_shows_its_beginning_and_how_much_follows()
{
    // As a text of 50 MB with a bound of a million characters, in small.
    QString text;
    for (int i = 0; i < 500; ++i)
        text += QString::fromUtf8("é%1\n").arg(i % 10) + QString(6, QChar('a'));
    HistoryWindow window({"before", text});
    window->previews()->set_bounds({1000, 100000});
    window->listWidget()->setCurrentIndex(window->entries()->index(1));
    window->listWidget()->setFocus();
    QTest::keyClick(window->listWidget(), Qt::Key_Space);

    history::PreviewWindow *preview = answered_preview(window);
    QVERIFY(preview);
    QCOMPARE(preview->text()->toPlainText(), text.left(1000));
    QCOMPARE(preview->counts()->text(), QString("4,500 characters, 501 lines"));
    QVERIFY(!preview->more()->isHidden());
    QCOMPARE(preview->more()->text(), QString("… 3,500 more characters not shown"));

    // Another entry in the same window: nothing follows it.
    window->listWidget()->setCurrentIndex(window->entries()->index(0));
    QTest::keyClick(window->listWidget(), Qt::Key_F3);
    QTRY_COMPARE(preview->text()->toPlainText(), QString("before"));
    QCOMPARE(preview->counts()->text(), QString("6 characters, 1 line"));
    QVERIFY(preview->more()->isHidden());
}

void TestPreview::entry_deleted_elsewhere_says_so()
{
    HistoryWindow window({"kept", "deleted elsewhere"});
    window.write_elsewhere("DELETE FROM clipboard WHERE rowid = 2");
    window->listWidget()->setCurrentIndex(window->entries()->index(1));
    window->listWidget()->setFocus();
    QTest::keyClick(window->listWidget(), Qt::Key_Space);

    history::PreviewWindow *preview = answered_preview(window);
    QVERIFY(preview);
    QCOMPARE(preview->counts()->text(), QString("This entry is no longer in the history: another program deleted it."));
    QCOMPARE(preview->text()->toPlainText(), QString());
    QVERIFY(preview->copied()->isHidden());
    QVERIFY(preview->more()->isHidden());
}

void TestPreview::tooltips_and_preview_say_when_it_was_copied()
{
    // A store of an earlier version, without times; it loads and captures as before.
    HistoryWindow window({"old", "dated"});
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(&window.app()));
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QApplication::clipboard()->setText("new");
    window.wait_for_writes();
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    QCOMPARE(window.stored(), QStringList({"old", "dated", "new"}));
    qint64 copied_at = 0;
    {
        SQLite::Database db = window.connect_elsewhere();
        SQLite::Statement query(db, "SELECT copied_at FROM clipboard_times WHERE row = 3");
        QVERIFY(query.executeStep());
        copied_at = query.getColumn(0).getInt64();
    }
    QVERIFY(copied_at >= before && copied_at <= after);
    // What the window may say of the new capture: its phrase as of a moment from the question to
    // now (a day may turn meanwhile, and "today" become a date).
    const QDateTime copied = QDateTime::fromMSecsSinceEpoch(copied_at);
    const auto says_new = [&copied](const QString &text, const QDateTime &asked) {
        return text == history::copied_phrase(copied, asked)
            || text == history::copied_phrase(copied, QDateTime::currentDateTime());
    };
    // Another program's record of when "dated" was copied.
    window.write_elsewhere(QString("INSERT INTO clipboard_times (row, copied_at) VALUES (2, %1)")
                               .arg(local_ms(2025, 3, 3, 9, 5))
                               .toUtf8()
                               .constData());

    QSignalSpy answers(window->previews(), &history::PreviewControl::tooltip_answered);
    const struct {
        int row;
        QString tooltip; // empty: none
    } rows[] = {{2, "<the new capture's>"}, {1, "Copied 3 March 2025"}, {0, QString()}};
    for (const auto &row : rows) {
        QToolTip::hideText();
        QTRY_VERIFY(!QToolTip::isVisible());
        answers.clear();
        const QDateTime asked = QDateTime::currentDateTime();
        hover(window, row.row);
        QTRY_COMPARE(answers.size(), 1);
        const QString answer = answers.first().at(1).toString();
        if (row.row == 2)
            QVERIFY2(says_new(answer, asked), qPrintable(answer));
        else
            QCOMPARE(answer, row.tooltip);
        QCOMPARE(QToolTip::isVisible(), !answer.isEmpty());
        if (!answer.isEmpty())
            QCOMPARE(QToolTip::text(), answer);
    }

    // Answered after the pointer moved on to another entry: no tooltip for the one it left.
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    answers.clear();
    QDateTime asked = QDateTime::currentDateTime();
    hover(window, 2);
    QCursor::setPos(window->listWidget()->viewport()->mapToGlobal(
        window->listWidget()->visualRect(window->entries()->index(0)).center()));
    QTRY_COMPARE(answers.size(), 1);
    QVERIFY(says_new(answers.first().at(1).toString(), asked));
    QVERIFY(!QToolTip::isVisible());

    // The preview says it too.
    window->listWidget()->setCurrentIndex(window->entries()->index(2));
    window->listWidget()->setFocus();
    asked = QDateTime::currentDateTime();
    QTest::keyClick(window->listWidget(), Qt::Key_Space);
    history::PreviewWindow *preview = answered_preview(window);
    QVERIFY(preview);
    QCOMPARE(preview->text()->toPlainText(), QString("new"));
    QVERIFY(!preview->copied()->isHidden());
    QVERIFY2(says_new(preview->copied()->text(), asked), qPrintable(preview->copied()->text()));
}

QTEST_MAIN(TestPreview)
#include "test_preview.moc"
