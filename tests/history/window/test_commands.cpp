#include "common/dialogs.h"
#include "history/list/entry_view.h"
#include "history/list/history_model.h"
#include "history/window/app.h"
#include "support/capture.h"
#include "support/foreign_lock.h"
#include "support/history_window.h"
#include "support/scripted_dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextCodec>
#include <QTimer>

#include <SQLiteCpp/Database.h>

// Catches the addresses the program hands to the desktop.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls.append(url); }
};

class TestCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void copy_back_without_question();
    void copy_back_in_short_view();
    void copy_back_question_answers();
    void copy_back_of_a_row_deleted_elsewhere();
    void delete_rows_in_descending_order();
    void delete_two_of_three_equal_texts();
    void delete_entry_no_longer_stored();
    void delete_keeps_every_entry_on_a_row_of_its_text();
    void delete_finds_copies_by_their_fingerprints();
    void failed_deletion_changes_nothing();
    void deletion_meets_lock_of_another_process();
    void ending_cancels_a_deletion_under_way();
    void save_answer_no_uses_noted_selection();
    void save_writes_the_file_data();
    void save_writes_the_file();
    void save_cancelled_or_unknown_filter_writes_nothing();
    void save_notes_texts_deleted_elsewhere_data();
    void save_notes_texts_deleted_elsewhere();
    void save_to_unwritable_path();
    void email_selected();
    void email_notes_texts_deleted_elsewhere();
    void close_hides_and_turns_notifications_off();
    void tray_menu_and_clicks();
    void exit_ends_event_loop_with_zero();
    void about_box();
    void donate_buttons();

private:
    QByteArray read_file(const QString &path) const;

    std::unique_ptr<ChannelCapture> m_capture;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    UrlCatcher m_urls;
    QTextCodec *m_locale_codec = nullptr;
};

void TestCommands::initTestCase()
{
    QDesktopServices::setUrlHandler("https", &m_urls, "open");
    QDesktopServices::setUrlHandler("mailto", &m_urls, "open");
    m_locale_codec = QTextCodec::codecForLocale();
}

void TestCommands::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("mailto");
}

void TestCommands::init()
{
    m_capture = std::make_unique<ChannelCapture>();
    m_dialogs = std::make_unique<ScriptedDialogs>();
    m_urls.urls.clear();
}

void TestCommands::cleanup()
{
    QTextCodec::setCodecForLocale(m_locale_codec);
    m_dialogs.reset();
    m_capture.reset();
}

QByteArray TestCommands::read_file(const QString &path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

// The maker's addresses as the user sees them, for the web host this build was made with.
const QString kHost = QStringLiteral(SNIPPORA_TEST_WEB_HOST);
const QString kDonate = "https://www." + kHost + "/donate";
const QString kRibbonDonate = "https://" + kHost + "/donate";
const QString kWebsite = "https://www." + kHost;

const QStringList kSwitchRecords = {"Toggle view button clicked.", "List reloaded from database.",
                                    "Loading text from database."};

namespace {

QModelIndex row(HistoryWindow &window, int r)
{
    return window->entries()->index(r);
}

bool nothing_selected(HistoryWindow &window)
{
    return window->listWidget()->selectionModel()->selectedRows().isEmpty();
}

} // namespace

void TestCommands::copy_back_without_question()
{
    HistoryWindow window({"", "loaded\tat start"});
    m_capture->clear();
    window->item_double_clicked(row(window, 1));
    QCOMPARE(QApplication::clipboard()->text(), QString("loaded\tat start"));
    window.wait_for_captures();
    QCOMPARE(window.rows(), 2);
    QVERIFY(m_capture->log.isEmpty());
    QVERIFY(Dialogs::requests().isEmpty());

    window->item_double_clicked(row(window, 0)); // empty full text
    QCOMPARE(QApplication::clipboard()->text(), QString());
    window.wait_for_captures();
    QCOMPARE(window.rows(), 2);

    QApplication::clipboard()->setText("copied elsewhere"); // the flag was consumed
    window.wait_for_captures();
    QCOMPARE(window.entries().last(), QString("copied elsewhere"));

    // A NUL inside a text is part of it: what follows is copied back too.
    const QString with_nul = QString("before") + QChar(0) + "after";
    HistoryWindow nul_window({with_nul});
    nul_window->item_double_clicked(row(nul_window, 0));
    QCOMPARE(QApplication::clipboard()->text(), with_nul);
}

void TestCommands::copy_back_in_short_view()
{
    const QString full = QString(90, 'f') + "\r\nend";
    HistoryWindow window({full});
    window->toggle_view_mode();
    window->wait_for_load();
    window.select({0});
    m_capture->clear();

    window->item_double_clicked(row(window, 0));
    window->wait_for_load();
    QCOMPARE(QApplication::clipboard()->text(), full);
    QCOMPARE(m_capture->log, kSwitchRecords + kSwitchRecords);
    QCOMPARE(window->viewMode(), QString("short"));
    QCOMPARE(window.rows(), 1);
    QVERIFY(nothing_selected(window));
    QCOMPARE(window.stored(), QStringList{full});
}

void TestCommands::copy_back_question_answers()
{
    HistoryWindow window({QString(80, 'q')});
    window->toggle_notifications();
    window->toggle_view_mode();
    Dialogs::push_answer(QMessageBox::Ok);
    QApplication::clipboard()->setText("before");
    Dialogs::reset();

    QString mode_during_question;
    QString shown_during_question;
    Dialogs::set_request_hook([&](const Dialogs::Request &) {
        mode_during_question = window->viewMode();
        shown_during_question = window.shown().first();
    });
    Dialogs::push_answer(QMessageBox::No);
    window->item_double_clicked(row(window, 0));
    QCOMPARE(Dialogs::requests().size(), 1);
    const auto question = Dialogs::requests().first();
    QCOMPARE(question.title, QString("Copy to Clipboard?"));
    QCOMPARE(question.text, QString("Do you want to copy this text to the clipboard?"));
    QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(question.default_button, QMessageBox::Yes);
    QVERIFY(question.has_parent);
    QCOMPARE(mode_during_question, QString("long"));
    QCOMPARE(shown_during_question, QString(80, 'q'));
    QCOMPARE(window->viewMode(), QString("short"));
    QCOMPARE(QApplication::clipboard()->text(), QString("before"));

    Dialogs::set_request_hook({});
    Dialogs::push_answer(QMessageBox::Ok); // the next capture's notification box
    QApplication::clipboard()->setText("captured normally after No");
    QTRY_COMPARE(Dialogs::requests().size(), 2);
    window.wait_for_captures();
    QCOMPARE(window.entries().last(), QString("captured normally after No"));

    const int entries = window.rows();
    Dialogs::push_answer(QMessageBox::Yes);
    window->item_double_clicked(row(window, 0));
    QCOMPARE(QApplication::clipboard()->text(), QString(80, 'q'));
    window.wait_for_captures();
    QCOMPARE(window.rows(), entries);
}

void TestCommands::copy_back_of_a_row_deleted_elsewhere()
{
    HistoryWindow window({"seen here", "other"});
    window.shown(); // the list has read (and so knows) the text of each row
    QApplication::clipboard()->setText("on the clipboard");
    window.wait_for_writes();
    window.write_elsewhere("DELETE FROM clipboard WHERE rowid = 1");
    window->item_double_clicked(row(window, 0));
    QCOMPARE(QApplication::clipboard()->text(), QString("on the clipboard"));
    QCOMPARE(Dialogs::requests().size(), 1);
    QCOMPARE(Dialogs::requests().first().kind, QString("warning"));
    QCOMPARE(Dialogs::requests().first().title, QString("Copy to Clipboard?"));

    // Its rowid given to a new row with another text: the entry still does not copy that text.
    window.write_elsewhere("INSERT INTO clipboard (rowid, text) VALUES (1, 'a stranger')");
    window->item_double_clicked(row(window, 0));
    QCOMPARE(QApplication::clipboard()->text(), QString("on the clipboard"));
    QCOMPARE(Dialogs::requests().size(), 2);
    QCOMPARE(Dialogs::requests().last().kind, QString("warning"));
}

void TestCommands::delete_rows_in_descending_order()
{
    HistoryWindow window({"r0", "r1", "r2", "r3", "r4", "r5"});
    window.select({4, 1, 3});
    m_capture->clear();
    window->findChild<QPushButton *>("button_delete")->click();
    QCOMPARE(window.entries(), QStringList({"r0", "r2", "r5"}));
    QCOMPARE(window.stored(), QStringList({"r0", "r2", "r5"}));
    QCOMPARE(m_capture->log, QStringList{"Text deleted from database."});
    QVERIFY(Dialogs::requests().isEmpty());

    m_capture->clear();
    window->delete_selected_items(); // nothing selected
    QCOMPARE(m_capture->log, QStringList{"Text deleted from database."});
    QCOMPARE(window.entries(), QStringList({"r0", "r2", "r5"}));
    QCOMPARE(window.stored(), QStringList({"r0", "r2", "r5"}));
}

void TestCommands::delete_two_of_three_equal_texts()
{
    HistoryWindow window({"A", "B", "A", "C", "A"});
    window.select({4, 2});
    window->delete_selected_items();
    QCOMPARE(window.entries(), QStringList({"A", "B", "C"}));
    SQLite::Database db = window.connect_elsewhere();
    SQLite::Statement query(db, "SELECT group_concat(rowid) FROM clipboard WHERE text = 'A'");
    QVERIFY(query.executeStep());
    QCOMPARE(query.getColumn(0).getString(), std::string("5")); // rows 1 and 3 went
}

void TestCommands::delete_entry_no_longer_stored()
{
    HistoryWindow window({"gone elsewhere", "kept"});
    window.write_elsewhere("DELETE FROM clipboard WHERE text = 'gone elsewhere'");
    window.select({0});
    window->delete_selected_items();
    QCOMPARE(window.rows(), 1);
    QCOMPARE(window.entries(), QStringList{"kept"});
    QCOMPARE(window.stored(), QStringList{"kept"});
    QVERIFY(m_capture->out.isEmpty());
}

void TestCommands::delete_keeps_every_entry_on_a_row_of_its_text()
{
    // The store gives up the oldest copies of a text while the list removes the entries that
    // were selected: the entries that stay must still read their own text, also captures that
    // were not stored yet.
    HistoryWindow window({"A", "B", "A"});
    QApplication::clipboard()->setText("A");
    window.wait_for_captures();
    QCOMPARE(window.rows(), 4);
    window.select({3, 2}); // the newest two copies of A
    window->delete_selected_items();
    window.wait_for_writes();
    QCOMPARE(window.entries(), QStringList({"A", "B"}));
    QCOMPARE(window.stored(), QStringList({"B", "A"})); // rows 1 and 3 went
    window->item_double_clicked(row(window, 0));
    QCOMPARE(QApplication::clipboard()->text(), QString("A"));
    window.reopen(); // what the store kept, in its order
    QCOMPARE(window.entries(), QStringList({"B", "A"}));
}

void TestCommands::delete_finds_copies_by_their_fingerprints()
{
    // Once the list knows every row's fingerprint, a deletion reads only the rows that may hold
    // the text, and every row stored since the load: the oldest copy still goes first.
    HistoryWindow window({"A", "B", "A", "C"});
    QTRY_VERIFY(window->entries()->prints_complete());
    window.write_elsewhere("INSERT INTO clipboard (text) VALUES ('D')"); // another instance, after the load
    QApplication::clipboard()->setText("D");
    window.wait_for_writes();
    window.select({4}); // our own D, stored after the other one
    window->delete_selected_items();
    QCOMPARE(window.stored(), QStringList({"A", "B", "A", "C", "D"}));
    {
        SQLite::Database db = window.connect_elsewhere();
        SQLite::Statement query(db, "SELECT rowid FROM clipboard WHERE text = 'D'");
        QVERIFY(query.executeStep());
        QCOMPARE(query.getColumn(0).getInt64(), qint64(6)); // row 5, the older copy, went
    }
    window.select({2});
    window->delete_selected_items();
    QCOMPARE(window.stored(), QStringList({"B", "A", "C", "D"}));
    QCOMPARE(window.entries(), QStringList({"A", "B", "C"}));
}

void TestCommands::failed_deletion_changes_nothing()
{
    HistoryWindow window({"A", "B"});
    refuse_deletion_of(window.store_path(), "B", "refused");
    window->listWidget()->selectAll();
    m_capture->clear();
    window->delete_selected_items();
    QCOMPARE(window.entries(), QStringList({"A", "B"}));
    QCOMPARE(window.stored(), QStringList({"A", "B"}));
    QCOMPARE(m_capture->out, QStringList{"Database error: refused"});
    // Not claimed done, and told to the person.
    QVERIFY(m_capture->log.filter("deleted").isEmpty());
    QCOMPARE(Dialogs::requests().size(), 1);
    QCOMPARE(Dialogs::requests().first().kind, QString("warning"));
    QCOMPARE(Dialogs::requests().first().title, QString("Delete Selected"));
    QCOMPARE(Dialogs::requests().first().text,
             QString("The selected texts could not be deleted from the database (refused). They are still in the "
                     "history."));
}

void TestCommands::deletion_meets_lock_of_another_process()
{
    HistoryWindow window({"A", "B"});
    {
        ForeignLock lock(window.store_path());
        window.select({0});
        m_capture->clear();
        window->delete_selected_items();
    }
    QCOMPARE(m_capture->out.size(), 1);
    QVERIFY2(m_capture->out.first().startsWith("Database error: ") && m_capture->out.first().contains("locked"),
             qPrintable(m_capture->out.first()));
    QVERIFY(m_capture->log.filter("deleted").isEmpty());
    QCOMPARE(Dialogs::requests().size(), 1);
    QCOMPARE(Dialogs::requests().first().kind, QString("warning"));
    QCOMPARE(window.entries(), QStringList({"A", "B"}));
    QCOMPARE(window.stored(), QStringList({"A", "B"}));
}

void TestCommands::ending_cancels_a_deletion_under_way()
{
    // The deletion waits for another program's lock; the program is asked to end meanwhile. It
    // does not wait for the deletion to finish: the deletion is cancelled and deletes nothing.
    HistoryWindow window({"A", "B", "C"});
    auto lock = std::make_unique<ForeignLock>(window.store_path());
    window->listWidget()->selectAll();
    m_capture->clear();
    QTimer::singleShot(100, &window.app(), [&] { window->end_program("a test"); });
    QTimer::singleShot(300, &window.app(), [&] { lock.reset(); });
    window->delete_selected_items();
    QCOMPARE(window.stored(), QStringList({"A", "B", "C"}));
    QCOMPARE(window.entries(), QStringList({"A", "B", "C"}));
    QCOMPARE(m_capture->log, QStringList{"Ending on request: a test."});
    QVERIFY(m_capture->out.isEmpty());
    QVERIFY(Dialogs::requests().isEmpty());
}

void TestCommands::save_answer_no_uses_noted_selection()
{
    const QString one = QString(100, '1') + "\nmore";
    const QString three = QString(75, '3');
    HistoryWindow window({one, "two", three});
    window->toggle_view_mode();
    window->wait_for_load();
    window.select({2, 0});
    m_capture->clear();

    const QString path = window.path("out.txt");
    QString mode_during_question;
    Dialogs::set_request_hook([&](const Dialogs::Request &r) {
        if (r.kind == "question")
            mode_during_question = window->viewMode();
    });
    Dialogs::push_answer(QMessageBox::No);
    Dialogs::push_file_answer(path, "Text Files (*.txt)");
    window->findChild<QPushButton *>("button_save")->click();
    window->wait_for_load();

    QCOMPARE(read_file(path), text_file((three + "\n" + one).toUtf8()));
    QCOMPARE(mode_during_question, QString("long"));
    QCOMPARE(window->viewMode(), QString("short"));
    QVERIFY(nothing_selected(window));
    QCOMPARE(m_capture->log, QStringList{"Save All/Selected triggered."} + kSwitchRecords + kSwitchRecords);

    const auto requests = Dialogs::requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].title, QString("Save Options"));
    QCOMPARE(requests[0].text, QString("Save all text or just selected?"));
    QCOMPARE(requests[0].default_button, QMessageBox::Yes);
    QCOMPARE(requests[1].kind, QString("save-file"));
    QCOMPARE(requests[1].title, QString("Save Items"));
    QCOMPARE(requests[1].text, QString());
    QCOMPARE(requests[1].filter, QString("JSON Files (*.json);;Text Files (*.txt);;CSV Files (*.csv)"));
    QVERIFY(requests[1].has_parent);
}

void TestCommands::save_writes_the_file_data()
{
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QByteArray>("expected"); // the file afterwards; it held "earlier" before

    const QStringList quoted = {"a,b", "", "  c"};
    QTest::newRow("all as csv: the filter decides, not the name")
        << "UTF-8" << quoted << QList<int>{1} << int(QMessageBox::Yes) << "CSV Files (*.csv)"
        << QByteArray("\"a,b\"\r\n\"\"\r\n  c\r\n");
    QTest::newRow("all as json") << "UTF-8" << quoted << QList<int>{1} << int(QMessageBox::Yes) << "JSON Files (*.json)"
                                 << QByteArray("[\n    \"a,b\",\n    \"\",\n    \"  c\"\n]");
    QTest::newRow("selected as text") << "UTF-8" << QStringList({"x", "y\nz", "w"}) << QList<int>{2, 1}
                                      << int(QMessageBox::No) << "Text Files (*.txt)" << QByteArray("w\ny\nz");
    QTest::newRow("nothing selected, json")
        << "UTF-8" << quoted << QList<int>{} << int(QMessageBox::No) << "JSON Files (*.json)" << QByteArray("[]");
    QTest::newRow("nothing selected, text")
        << "UTF-8" << quoted << QList<int>{} << int(QMessageBox::No) << "Text Files (*.txt)" << QByteArray("");
    QTest::newRow("nothing selected, csv")
        << "UTF-8" << quoted << QList<int>{} << int(QMessageBox::No) << "CSV Files (*.csv)" << QByteArray("");
    QTest::newRow("box closed: the selection") << "UTF-8" << quoted << QList<int>{0} << int(QMessageBox::Escape)
                                               << "CSV Files (*.csv)" << QByteArray("\"a,b\"\r\n");

    const QStringList western = {QString::fromUtf8("é\t") + QChar(0x1b), "two"};
    QTest::newRow("windows-1252, json") << "Windows-1252" << western << QList<int>{} << int(QMessageBox::Yes)
                                        << "JSON Files (*.json)"
                                        << QByteArray("[\n    \"\xE9\\t\\u001b\",\n    \"two\"\n]");
    QTest::newRow("windows-1252, text") << "Windows-1252" << western << QList<int>{} << int(QMessageBox::Yes)
                                        << "Text Files (*.txt)" << QByteArray("\xE9\t\x1b\ntwo");
    QTest::newRow("windows-1252, csv is utf-8") << "Windows-1252" << western << QList<int>{} << int(QMessageBox::Yes)
                                                << "CSV Files (*.csv)" << QByteArray("\xC3\xA9\t\x1b\r\ntwo\r\n");
    QTest::newRow("utf-8, json keeps every character")
        << "UTF-8" << QStringList({QString::fromUtf8("é日😀"), "two"}) << QList<int>{} << int(QMessageBox::Yes)
        << "JSON Files (*.json)" << QByteArray("[\n    \"\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80\",\n    \"two\"\n]");
    QTest::newRow("windows-1252 cannot hold it: refused, earlier file kept")
        << "Windows-1252" << QStringList({QString::fromUtf8("日本")}) << QList<int>{} << int(QMessageBox::Yes)
        << "JSON Files (*.json)" << QByteArray("earlier");
    const QStringList with_nul = {QString("a") + QChar(0) + "b"};
    QTest::newRow("a NUL inside a text is kept, json")
        << "UTF-8" << with_nul << QList<int>{} << int(QMessageBox::Yes) << "JSON Files (*.json)"
        << QByteArray("[\n    \"a\\u0000b\"\n]");
    QTest::newRow("a NUL inside a text is kept, text") << "UTF-8" << with_nul << QList<int>{} << int(QMessageBox::Yes)
                                                       << "Text Files (*.txt)" << QByteArray("a\0b", 3);
    QTest::newRow("a NUL inside a text is kept, csv") << "UTF-8" << with_nul << QList<int>{} << int(QMessageBox::Yes)
                                                      << "CSV Files (*.csv)" << QByteArray("a\0b\r\n", 5);
    QTest::newRow("a NUL inside a text is kept, windows-1252 text")
        << "Windows-1252" << with_nul << QList<int>{} << int(QMessageBox::Yes) << "Text Files (*.txt)"
        << QByteArray("a\0b", 3);
    QTest::newRow("csv keeps what windows-1252 cannot")
        << "Windows-1252" << QStringList({QString::fromUtf8("日本")}) << QList<int>{} << int(QMessageBox::Yes)
        << "CSV Files (*.csv)" << QByteArray("\xE6\x97\xA5\xE6\x9C\xAC\r\n");
}

void TestCommands::save_writes_the_file()
{
    QFETCH(QString, codec);
    QFETCH(QStringList, stored);
    QFETCH(QList<int>, selected);
    QFETCH(int, answer);
    QFETCH(QString, filter);
    QFETCH(QByteArray, expected);

#if defined(Q_OS_WIN)
    // Windows exports in the ANSI code page (1252 in these tests), whatever Qt's locale codec.
    if (codec == "UTF-8" && !QTextCodec::codecForName("Windows-1252")->canEncode(stored.join(QString())))
        QSKIP("the system's code page is not UTF-8 on Windows");
    if (!filter.startsWith("CSV"))
        expected = text_file(expected);
#endif
    QTextCodec::setCodecForLocale(QTextCodec::codecForName(codec.toLatin1()));
    HistoryWindow window(stored);
    for (int r : selected)
        window.select({r});
    const QString path = window.path("out.json");
    {
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
    }
    Dialogs::push_answer(QMessageBox::StandardButton(answer));
    Dialogs::push_file_answer(path, filter);
    window->save_items();
    QCOMPARE(read_file(path), expected);
    if (expected == "earlier") {
        QCOMPARE(Dialogs::requests().last().kind, QString("warning"));
        QVERIFY(Dialogs::requests().last().text.contains("CSV"));
    } else {
        QCOMPARE(Dialogs::requests().size(), 2); // the question and the file dialog only
    }
    // The long view keeps the selection.
    QCOMPARE(window->listWidget()->selectionModel()->selectedRows().size(), selected.size());
}

void TestCommands::save_cancelled_or_unknown_filter_writes_nothing()
{
    HistoryWindow window({"x"});
    window->toggle_view_mode();
    Dialogs::push_answer(QMessageBox::Yes); // and no file answer: the dialog is cancelled
    window->save_items();
    window->wait_for_load();
    QCOMPARE(window->viewMode(), QString("short")); // still switched back
    const QString path = window.path("never.txt");
    Dialogs::push_answer(QMessageBox::Yes);
    Dialogs::push_file_answer(path, "All Files (*)");
    window->save_items();
    QVERIFY(!QFile::exists(path));
    QCOMPARE(QDir(window.path(".")).entryList(QDir::Files), QStringList());
}

void TestCommands::save_notes_texts_deleted_elsewhere_data()
{
    QTest::addColumn<bool>("all");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("note");
    // Deleted while the save reads the store.
    QTest::newRow("all") << true << "one\nthree"
                         << "1 of the texts to save had been deleted";
    // Selected in the short view, deleted before the switch to the long view found the selection
    // again: the file holds the one that is left, and the note counts it.
    QTest::newRow("selected") << false << "one"
                              << "1 of the texts to save had been deleted";
}

void TestCommands::save_notes_texts_deleted_elsewhere()
{
    QFETCH(bool, all);
    QFETCH(QString, expected);
    QFETCH(QString, note);
    HistoryWindow window({"one", "two", "three"});
    if (!all) {
        window->toggle_view_mode();
        window->wait_for_load();
        window.select({0, 1});
    }
    window.shown();
    window.write_elsewhere("DELETE FROM clipboard WHERE text = 'two'");
    const QString path = window.path("out.txt");
    Dialogs::push_answer(all ? QMessageBox::Yes : QMessageBox::No);
    Dialogs::push_file_answer(path, "Text Files (*.txt)");
    window->save_items();
    QCOMPARE(read_file(path), text_file(expected.toUtf8()));
    const Dialogs::Request request = Dialogs::requests().last();
    QCOMPARE(request.kind, QString("information"));
    QCOMPARE(request.title, QString("Save Items"));
    const int kept = expected.split('\n').size();
    QVERIFY2(request.text.startsWith(note) && request.text.endsWith(QString("the file holds the other %1.").arg(kept)),
             qPrintable(request.text));
}

void TestCommands::save_to_unwritable_path()
{
    HistoryWindow window({"x"});
    QFile blocker(window.path("not-a-folder"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = window.path("not-a-folder/out.json");
    Dialogs::push_answer(QMessageBox::Yes);
    Dialogs::push_file_answer(path, "JSON Files (*.json)");
    window->save_items();
    QCOMPARE(Dialogs::requests().last().kind, QString("critical"));
    QVERIFY(Dialogs::requests().last().has_parent);
    QVERIFY(Dialogs::requests().last().text.startsWith("The file " + QDir::toNativeSeparators(path)));
    QCOMPARE(QDir(window.path(".")).entryList(QDir::Files), QStringList{"not-a-folder"});
}

void TestCommands::email_selected()
{
    HistoryWindow window({"x y", "skip", "1&2"});
    window->toggle_view_mode();
    window->wait_for_load();
    window.select({0, 2});
    m_capture->clear();
    window->findChild<QPushButton *>("button_email")->click();
    window->wait_for_load();
    QCOMPARE(m_urls.urls.size(), 1);
    const QUrl url = m_urls.urls.first();
    QCOMPARE(url.scheme(), QString("mailto"));
    QCOMPARE(url.query(QUrl::FullyEncoded), QString("subject=Selected%20Items&body=x%20y%0A1%262"));
    QCOMPARE(m_capture->log, kSwitchRecords + QStringList{"Sending email of text"} + kSwitchRecords);

    m_urls.urls.clear();
    window->email_selected_items();
    QCOMPARE(m_urls.urls.first().query(QUrl::FullyEncoded), QString("subject=Selected%20Items&body="));
    QVERIFY(Dialogs::requests().isEmpty());
}

void TestCommands::email_notes_texts_deleted_elsewhere()
{
    HistoryWindow window({"kept", "gone"});
    window.shown();
    window.write_elsewhere("DELETE FROM clipboard WHERE text = 'gone'");
    window.select({0, 1});
    window->email_selected_items();
    QCOMPARE(m_urls.urls.first().query(QUrl::FullyEncoded), QString("subject=Selected%20Items&body=kept"));
    QCOMPARE(Dialogs::requests().size(), 1);
    QCOMPARE(Dialogs::requests().first().kind, QString("information"));
    QCOMPARE(Dialogs::requests().first().title, QString("Email Selected"));
}

void TestCommands::close_hides_and_turns_notifications_off()
{
    HistoryWindow window;
    history::App *app = &window.app();
    app->show();
    app->toggle_notifications();
    auto *button = app->findChild<QPushButton *>("button_notifications");
    QCOMPARE(button->text(), QString("Notifications: ON"));
    m_capture->clear();

    QCloseEvent event;
    QApplication::sendEvent(app, &event);
    QVERIFY(!event.isAccepted());
    QVERIFY(!app->notificationsEnabled());
    QCOMPARE(button->text(), QString("Notifications: OFF"));
    QCOMPARE(m_capture->log, QStringList{"Program is minimizing to system tray. Notifications toggled off."});
    // Hidden to the tray where there is one; minimised where there is none, so it stays reachable.
    QVERIFY(!app->isVisible() || app->isMinimized());

    QApplication::clipboard()->setText("captured while away");
    window.wait_for_captures();
    QVERIFY(Dialogs::requests().isEmpty());
    QCOMPARE(window.entries(), QStringList{"captured while away"});

    QCloseEvent again; // notifications already off: the same path
    QApplication::sendEvent(app, &again);
    QVERIFY(!again.isAccepted());
    QCOMPARE(m_capture->log.count("Program is minimizing to system tray. Notifications toggled off."), 2);
}

void TestCommands::tray_menu_and_clicks()
{
    HistoryWindow window;
    history::App *app = &window.app();
    m_capture->clear();
    QStringList entries;
    for (QAction *action : app->trayMenu()->actions()) {
        if (action->isVisible())
            entries << action->text();
    }
    QCOMPARE(entries,
             QStringList({"Open", "Donate", "Pause capturing", QString::fromUtf8("Clear history…"),
                          QString::fromUtf8("Settings…"), "Exit"}));
    QCOMPARE(app->trayIcon()->contextMenu(), app->trayMenu());
    QVERIFY(app->trayIcon()->isVisible());

    emit app->trayIcon()->activated(QSystemTrayIcon::Context);
    QVERIFY(!app->isVisible());
    QVERIFY(m_capture->log.isEmpty());
    emit app->trayIcon()->activated(QSystemTrayIcon::Trigger);
    QVERIFY(app->isVisible());
    QCOMPARE(m_capture->log, QStringList{"Program opened from system tray."});

    app->hide();
    m_capture->clear();
    app->trayMenu()->actions().at(0)->trigger(); // Open
    QVERIFY(app->isVisible());
    QVERIFY(m_capture->log.isEmpty());

    app->trayMenu()->actions().at(1)->trigger(); // Donate
    QCOMPARE(m_urls.urls, QList<QUrl>{QUrl(kDonate)});
    QCOMPARE(m_capture->log, QStringList{"Donate page opened"});
}

void TestCommands::exit_ends_event_loop_with_zero()
{
    HistoryWindow window;
    history::App *app = &window.app();
    m_capture->clear();
    app->show();
    QTimer::singleShot(0, app->trayMenu()->actions().last(), &QAction::trigger);
    QTimer guard; // a broken Exit must not hang the test run
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(20000);
    QCOMPARE(QApplication::exec(), 0);
    QCOMPARE(m_capture->log, QStringList{"Exit requested through system tray."});
    QVERIFY(app->isVisible()); // quitting sends no close event

    QCloseEvent event; // after Exit a close request closes for real
    QApplication::sendEvent(app, &event);
    QVERIFY(event.isAccepted());
    QCOMPARE(m_capture->log.last(), QString("Program is closing."));
}

void TestCommands::about_box()
{
    HistoryWindow window;
    history::App *app = &window.app();
    m_capture->clear();
    Dialogs::push_answer(QMessageBox::Cancel);
    app->findChild<QPushButton *>("button_about")->click();
    QCOMPARE(Dialogs::requests().size(), 1);
    const auto box = Dialogs::requests().first();
    QCOMPARE(box.title, QString("About"));
    QVERIFY(!box.has_parent);
    QCOMPARE(box.buttons, QMessageBox::Ok | QMessageBox::Cancel);
    const QStringList lines = box.text.split('\n');
    const QStringList expected = {
        "Vantorel, LLC",
        "",
        "NORLAK:Snippora",
        "",
        "Version: 0.0.1",
        "",
        "Description: An advanced tool for managing clipboard content no matter what program you are using.  "
        "Keep track of your notes, save them, or send your database to someone so they can use it!",
        "",
        ".",
        "Website: " + kWebsite,
        "",
        "Donate: " + kDonate,
        "",
        "",
        "Click OK to go to donation page or Cancel to exit the About window."};
    QCOMPARE(lines.size(), 15);
    for (int i = 0; i < 15; ++i)
        QCOMPARE(lines.at(i), expected.at(i));
    QVERIFY(m_urls.urls.isEmpty());
    QCOMPARE(m_capture->log, QStringList({"Showing about dialog.", "About dialog Cancel clicked or closed."}));

    m_capture->clear();
    Dialogs::push_answer(QMessageBox::Ok);
    app->show_about_dialog();
    QCOMPARE(m_urls.urls, QList<QUrl>{QUrl(kDonate)});
    QCOMPARE(m_capture->log, QStringList({"Showing about dialog.", "About dialog OK clicked."}));
}

void TestCommands::donate_buttons()
{
    HistoryWindow window;
    history::App *app = &window.app();
    m_capture->clear();
    app->findChild<QPushButton *>("button_donate")->click();
    QCOMPARE(m_urls.urls, QList<QUrl>{QUrl(kRibbonDonate)});
    QVERIFY(m_capture->log.isEmpty());
}

QTEST_MAIN(TestCommands)
#include "test_commands.moc"
