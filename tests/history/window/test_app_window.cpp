#include "common/dialogs.h"
#include "history/list/entry_view.h"
#include "history/list/history_model.h"
#include "history/store/store_owner.h"
#include "history/window/app.h"
#include "support/capture.h"
#include "support/foreign_lock.h"
#include "support/history_window.h"
#include "support/scripted_dialogs.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class TestAppWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void ribbon_rows_in_order();
    void loads_stored_history_oldest_first();
    void capture_appends_and_stores();
    void capture_skips_exactly_one_signal_after_flag();
    void notification_box_after_the_row_is_stored();
    void notification_box_says_when_the_write_failed();
    void no_box_opens_inside_another();
    void secret_copies_are_not_kept();
    void view_switch_rebuilds_and_restores();
    void run_in_long_view_switches_around_action();
    void reload_shows_what_other_programs_changed();
    void reload_asked_while_a_copy_is_on_its_way();
    void store_deleted_while_running_is_made_again();
    void ending_waits_for_pending_writes_with_a_note();
    void unusable_store_opens_empty();
    void history_held_by_another_program_at_start_is_read_once_free();
    void rows_are_seen_by_accessibility();
    void centered_position_data();
    void centered_position();

private:
    std::unique_ptr<ChannelCapture> m_capture;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
};

namespace {

const QStringList kSwitchRecords = {"Toggle view button clicked.", "List reloaded from database.",
                                    "Loading text from database."};

} // namespace

void TestAppWindow::init()
{
    m_capture = std::make_unique<ChannelCapture>();
    m_dialogs = std::make_unique<ScriptedDialogs>();
}

void TestAppWindow::cleanup()
{
    m_dialogs.reset();
    m_capture.reset();
}

void TestAppWindow::ribbon_rows_in_order()
{
    HistoryWindow window;
    history::App &app = window.app();
    QCOMPARE(app.windowTitle(), QString("NORLAK:Snippora"));
    QCOMPARE(app.size(), QSize(800, 600));
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    const auto place = [&app](QWidget *widget) { return QRect(widget->mapTo(&app, QPoint()), widget->size()); };

    // The ribbon's widgets by name, row by row from left to right.
    const QList<QStringList> names = {{"button_notifications", "theme_dropdown", "button_save", "button_delete"},
                                      {"button_email", "button_view_mode", "button_donate", "button_about"}};
    QStringList rows;
    QList<QRect> row_places;
    for (const QStringList &row : names) {
        QStringList labels;
        QRect row_place;
        for (const QString &name : row) {
            auto *widget = app.findChild<QWidget *>(name);
            QVERIFY2(widget && widget->isVisible(), qPrintable(name));
            if (auto *button = qobject_cast<QPushButton *>(widget))
                labels << button->text();
            else if (qobject_cast<QComboBox *>(widget))
                labels << "<themes>";
            const QRect here = place(widget);
            QVERIFY2(row_place.isNull() || here.left() > row_place.right(),
                     qPrintable(name + " is not right of the one before"));
            row_place = row_place.united(here);
        }
        rows << labels.join(" | ");
        row_places << row_place;
    }
    QCOMPARE(rows.at(0), QString("Notifications: OFF | <themes> | Save All/Selected | Delete Selected"));
    QCOMPARE(rows.at(1), QString("Email Selected | Long View: Off | Donate | About"));
    QVERIFY(row_places.at(1).top() > row_places.at(0).bottom());
    QVERIFY(place(app.searchField()).top() > row_places.at(1).bottom());
    // Nothing else in the ribbon: the window has no other button or dropdown.
    QCOMPARE(app.findChildren<QPushButton *>().size(), 7);
    QCOMPARE(app.findChildren<QComboBox *>().size(), 1);
    // Between the ribbon and the list: the search field, and a note hidden while the history
    // could be read.
    QCOMPARE(app.centralWidget()->layout()->count(), 4);
    QCOMPARE(app.centralWidget()->layout()->itemAt(1)->layout()->itemAt(0)->widget(),
             static_cast<QWidget *>(app.searchField()));
    QWidget *note = app.centralWidget()->layout()->itemAt(2)->widget();
    QVERIFY(note && note->objectName() == "history_note" && note->isHidden());
    QCOMPARE(app.centralWidget()->layout()->itemAt(3)->widget(), app.listWidget());
    QCOMPARE(app.listWidget()->selectionMode(), QAbstractItemView::ExtendedSelection);
    QVERIFY(app.listWidget()->wordWrap());
    QCOMPARE(app.listWidget()->font().family(), QString("Arial"));
    QCOMPARE(m_capture->log.mid(0, 4),
             QStringList(
                 {"Setting up UI.", "Setting up UI Ribbin.", "Database initialized.", "Loading text from database."}));
}

void TestAppWindow::loads_stored_history_oldest_first()
{
    QApplication::clipboard()->setText("already on the clipboard");
    HistoryWindow window({"first\r\nsecond line", "", "third"});
    QCOMPARE(window.entries(), QStringList({"first\r\nsecond line", "", "third"}));
    QCOMPARE(window.shown(), QStringList({"first\r\nsecond line", "", "third"}));
    QCOMPARE(window.stored().size(), 3); // the text already on the clipboard was not captured
}

void TestAppWindow::capture_appends_and_stores()
{
    HistoryWindow window({"stored before"});
    m_capture->clear();
    QApplication::clipboard()->setText("copied\ttext");
    QApplication::clipboard()->setText("copied\ttext");
    window.wait_for_captures();
    QCOMPARE(window.rows(), 3);
    window.wait_for_writes();
    QCOMPARE(window.entries(), QStringList({"stored before", "copied\ttext", "copied\ttext"}));
    QCOMPARE(window.stored(), QStringList({"stored before", "copied\ttext", "copied\ttext"}));
    QCOMPARE(m_capture->log, QStringList({"Text saved to database.", "Text saved to database."}));
    QVERIFY(Dialogs::requests().isEmpty()); // notifications are off
    QVERIFY(m_capture->out.isEmpty());

    QApplication::clipboard()->setImage(QImage(4, 4, QImage::Format_RGB32));
    window.wait_for_writes();
    QCOMPARE(window.entries().last(), QString());
    QCOMPARE(window.stored().last(), QString());
}

void TestAppWindow::capture_skips_exactly_one_signal_after_flag()
{
    HistoryWindow window({"copied back"});
    window->item_double_clicked(window->entries()->index(0)); // sets the flag, then writes the clipboard
    QCOMPARE(QApplication::clipboard()->text(), QString("copied back"));
    window.wait_for_captures();
    QCOMPARE(window.rows(), 1);
    QApplication::clipboard()->setText("next copy");
    window.wait_for_captures();
    QCOMPARE(window.rows(), 2);
    window.wait_for_writes();
    QCOMPARE(window.stored(), QStringList({"copied back", "next copy"}));
}

void TestAppWindow::notification_box_after_the_row_is_stored()
{
    HistoryWindow window;
    window->toggle_notifications();
    QStringList stored_when_asked;
    int entries_when_asked = -1;
    Dialogs::set_request_hook([&](const Dialogs::Request &) {
        stored_when_asked = window.stored();
        entries_when_asked = window.rows();
    });
    QApplication::clipboard()->setText("noted");
    // The box opens when the store answers, from the event loop.
    QCOMPARE(Dialogs::requests().size(), 0);
    QTRY_COMPARE(Dialogs::requests().size(), 1);
    const Dialogs::Request request = Dialogs::requests().first();
    QCOMPARE(request.kind, QString("information"));
    QCOMPARE(request.title, QString("Notification"));
    QCOMPARE(request.text, QString("Text copied to clipboard, added to the list, and saved to the database."));
    QVERIFY(request.has_parent);
    QCOMPARE(stored_when_asked, QStringList{"noted"});
    QCOMPARE(entries_when_asked, 1);
}

void TestAppWindow::notification_box_says_when_the_write_failed()
{
    HistoryWindow window({"before"});
    window->toggle_notifications();
    ForeignLock lock(window.store_path());
    QApplication::clipboard()->setText("written later");

    // The box waits for the write's first try (which waits for the lock): it cannot say "saved".
    QTRY_COMPARE_WITH_TIMEOUT(Dialogs::requests().size(), 1, 30000);
    const Dialogs::Request request = Dialogs::requests().first();
    QCOMPARE(request.kind, QString("warning"));
    QCOMPARE(request.title, QString("Notification"));
    QVERIFY2(request.text.startsWith("Text copied to clipboard and added to the list, but it could not be saved to "
                                     "the database yet (")
                 && request.text.contains("locked")
                 && request.text.endsWith("It is kept and will be saved as soon as the database can be written."),
             qPrintable(request.text));
    QCOMPARE(m_capture->out.size(), 1);
    QVERIFY2(m_capture->out.first().startsWith("Database error: "), qPrintable(m_capture->out.first()));
    QCOMPARE(window.rows(), 2);

    lock.release();
    window.wait_for_writes(); // the retry stores it without another line
    QCOMPARE(window.stored(), QStringList({"before", "written later"}));
    QCOMPARE(m_capture->out.size(), 1);
}

void TestAppWindow::no_box_opens_inside_another()
{
    HistoryWindow window;
    window->toggle_notifications();
    int copies_while_open = 0;
    Dialogs::set_request_hook([&](const Dialogs::Request &) {
        // More copies while the box is open: captured and stored, no box of their own.
        for (; copies_while_open < 20; ++copies_while_open)
            QApplication::clipboard()->setText(QString("during %1").arg(copies_while_open));
    });
    QApplication::clipboard()->setText("first");
    QTRY_COMPARE(Dialogs::requests().size(), 1);
    window.wait_for_writes();
    QCOMPARE(window.rows(), 21);
    QCOMPARE(window.stored().size(), 21);
    QCOMPARE(window.stored().last(), QString("during 19"));

    Dialogs::set_request_hook({});
    QApplication::clipboard()->setText("after the box");
    QTRY_COMPARE(Dialogs::requests().size(), 2); // the next capture has its box again
}

void TestAppWindow::secret_copies_are_not_kept()
{
    HistoryWindow window({"back"});
    window->toggle_notifications();
    const auto copy_secret = [] {
        auto *data = new QMimeData;
        data->setText("hunter2");
        data->setData("x-kde-passwordManagerHint", "secret");
        QApplication::clipboard()->setMimeData(data);
    };
    copy_secret();
    window.wait_for_writes();
    QCOMPARE(window.rows(), 1);
    QCOMPARE(window.stored(), QStringList{"back"});
    QVERIFY(Dialogs::requests().isEmpty());
    QCOMPARE(m_capture->log.last(), QString("Clipboard content marked as secret was not saved."));

    // A copy-back's flag is consumed by the next signal first, whatever it carries.
    Dialogs::push_answer(QMessageBox::Yes);
    window->item_double_clicked(window->entries()->index(0));
    m_capture->clear();
    copy_secret();
    QCOMPARE(m_capture->log, QStringList({"Clipboard content marked as secret was not saved."}));
    Dialogs::push_answer(QMessageBox::Ok);
    QApplication::clipboard()->setText("ordinary");
    window.wait_for_writes();
    QCOMPARE(window.stored(), QStringList({"back", "ordinary"}));
}

void TestAppWindow::view_switch_rebuilds_and_restores()
{
    const QString long_text = QString(80, 'L') + "\nsecond";
    HistoryWindow window;
    QApplication::clipboard()->setText(long_text);
    QApplication::clipboard()->setText("short");
    window.wait_for_captures();
    window.select({1});
    auto *view_button = window->findChild<QPushButton *>("button_view_mode");
    m_capture->clear();

    view_button->click();
    window->wait_for_load();
    QCOMPARE(window->viewMode(), QString("short"));
    QCOMPARE(view_button->text(), QString("Long View: On"));
    QCOMPARE(window.shown(), QStringList({QString(70, 'L') + "...", "short"}));
    QCOMPARE(window.entries(), QStringList({long_text, "short"}));

    QApplication::clipboard()->setText("a\r\nb"); // captured in the short view
    window.wait_for_captures();
    QCOMPARE(window.shown().last(), QString("a b"));

    view_button->click();
    window->wait_for_load();
    QCOMPARE(window->viewMode(), QString("long"));
    QCOMPARE(view_button->text(), QString("Long View: Off"));
    QCOMPARE(window.shown(), QStringList({long_text, "short", "a\r\nb"}));
    QVERIFY(window->listWidget()->selectionModel()->selectedRows().isEmpty());
    QCOMPARE(m_capture->log, kSwitchRecords + QStringList{"Text saved to database."} + kSwitchRecords);
}

void TestAppWindow::run_in_long_view_switches_around_action()
{
    HistoryWindow window({QString(100, 'x')});
    QString mode_seen;
    window->run_in_long_view([&] { mode_seen = window->viewMode(); });
    QCOMPARE(mode_seen, QString("long"));
    QVERIFY(m_capture->log.filter("Toggle").isEmpty()); // nothing switched in the long view

    window->toggle_view_mode();
    window->wait_for_load();
    m_capture->clear();
    QString text_seen;
    window->run_in_long_view([&] {
        mode_seen = window->viewMode();
        text_seen = window.shown().first();
    });
    QCOMPARE(mode_seen, QString("long"));
    QCOMPARE(text_seen, QString(100, 'x'));
    QCOMPARE(window->viewMode(), QString("short"));
    QCOMPARE(m_capture->log, kSwitchRecords + kSwitchRecords);
}

void TestAppWindow::reload_asked_while_a_copy_is_on_its_way()
{
    // The copy is still being written to the file of pending texts when the store is read: it
    // follows the rows read, once, like any later copy.
    HistoryWindow window({"a"});
    const QString large = QString(8000000, 'b');
    QApplication::clipboard()->setText(large);
    window->reload_list_from_database();
    window->wait_for_load();
    window.wait_for_captures();
    window.wait_for_writes();
    QCOMPARE(window.entries(), QStringList({"a", large}));
    window->reload_list_from_database();
    window->wait_for_load();
    QCOMPARE(window.entries(), QStringList({"a", large}));
    QCOMPARE(window.stored(), QStringList({"a", large}));
}

void TestAppWindow::reload_shows_what_other_programs_changed()
{
    HistoryWindow window({"a", "b"});
    const auto reload = [&window] {
        window->reload_list_from_database();
        window->wait_for_load();
    };
    window.write_elsewhere("INSERT INTO clipboard (text) VALUES ('c')");
    reload();
    QCOMPARE(window.entries(), QStringList({"a", "b", "c"}));
    reload(); // nothing changed
    QCOMPARE(window.entries(), QStringList({"a", "b", "c"}));
    QApplication::clipboard()->setText("d");
    window.wait_for_writes();
    window.select({1});
    window->delete_selected_items();
    reload(); // only this window's own changes
    QCOMPARE(window.entries(), QStringList({"a", "c", "d"}));
    window.write_elsewhere("DELETE FROM clipboard WHERE text = 'a'");
    reload();
    QCOMPARE(window.entries(), QStringList({"c", "d"}));
    QTRY_VERIFY(window->entries()->prints_complete());
    window.write_elsewhere("UPDATE clipboard SET text = 'C' WHERE text = 'c'"); // same rows, another text
    reload();
    QCOMPARE(window.entries(), QStringList({"C", "d"})); // the entry is made from the row as it is now
}

void TestAppWindow::store_deleted_while_running_is_made_again()
{
#if defined(Q_OS_WIN)
    QSKIP("Windows does not let a folder go while files in it are open");
#endif
    HistoryWindow window({"lost with the file"});
    QVERIFY(QDir(window.folder()).removeRecursively());
    m_capture->clear();
    QApplication::clipboard()->setText("kept");
    window.wait_for_writes();
    QCOMPARE(window.stored(), QStringList{"kept"}); // folder, file and table made again
    QApplication::clipboard()->setText("and the next one");
    window.wait_for_writes();
    QCOMPARE(window.stored(), QStringList({"kept", "and the next one"}));
    QCOMPARE(m_capture->out, QStringList());
}

void TestAppWindow::ending_waits_for_pending_writes_with_a_note()
{
    HistoryWindow window({"before"});
    ForeignLock lock(window.store_path());
    QApplication::clipboard()->setText("pending one");
    QApplication::clipboard()->setText("pending two");
    QCOMPARE(window->storeOwner()->pending_count(), 2);
    window.wait_for_captures();
    QCOMPARE(window->storeOwner()->pending_count(), 2);
    m_capture->clear();

    // What the small window says while the ending waits, and whether it has room for it.
    QStringList notes;
    int cut_short = 0;
    QTimer look;
    connect(&look, &QTimer::timeout, [&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *label = qobject_cast<QLabel *>(widget);
            if (!label || !label->isVisible())
                continue;
            notes << label->text();
            if (label->width() < label->sizeHint().width())
                ++cut_short;
        }
    });
    look.start(50);
    QElapsedTimer waited;
    waited.start();
    QCOMPARE(window->finish_pending_writes(1000), 2);
    QVERIFY(waited.elapsed() >= 1000);
    look.stop();
    QVERIFY(!notes.isEmpty());
    QCOMPARE(notes.last(), QString("Saving 2 texts…"));
    QCOMPARE(cut_short, 0);
    QCOMPARE(m_capture->log,
             QStringList{"2 captured texts could not be saved to the database before the end; they are "
                         "kept and will be saved at the next start."});

    // Once the lock goes, the wait ends as soon as the texts are stored.
    lock.release();
    m_capture->clear();
    QCOMPARE(window->finish_pending_writes(10000), 0);
    QCOMPARE(window.stored(), QStringList({"before", "pending one", "pending two"}));
    QVERIFY(m_capture->log.isEmpty());
    for (QWidget *widget : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<QLabel *>(widget) || !widget->isVisible());
}

void TestAppWindow::unusable_store_opens_empty()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("database");
    {
        QFile file(folder); // a file where the folder should be
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    history::App app(folder, dir.filePath("hub/MasterDB.db"));
    app.wait_for_load();
    QCOMPARE(app.entries()->total(), 0);
    QCOMPARE(m_capture->out.size(), 1);
    QVERIFY2(m_capture->out.first().startsWith("Database error: "), qPrintable(m_capture->out.first()));
    QCOMPARE(m_capture->log, QStringList({"Setting up UI.", "Setting up UI Ribbin.", "Database initialized."}));
    QVERIFY(QFileInfo(folder).isFile());
}

void TestAppWindow::rows_are_seen_by_accessibility()
{
    HistoryWindow window({"first", "second\nline"});
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.app()));
    window.shown();
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(window->listWidget());
    QVERIFY(list);
    QCOMPARE(list->role(), QAccessible::List);
    QCOMPARE(list->childCount(), 2);
    QCOMPARE(list->child(0)->text(QAccessible::Name), QString("first"));
    QCOMPARE(list->child(1)->text(QAccessible::Name), QString("second\nline"));
}

void TestAppWindow::centered_position_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("1920x1080") << QSize(1920, 1080) << QPoint(560, 240);
    QTest::newRow("1366x768") << QSize(1366, 768) << QPoint(283, 84);
    QTest::newRow("799 wide") << QSize(799, 600) << QPoint(-1, 0);
    QTest::newRow("smaller both ways") << QSize(797, 597) << QPoint(-2, -2);
}

void TestAppWindow::centered_position()
{
    QFETCH(QSize, screen);
    QFETCH(QPoint, expected);
    QCOMPARE(history::App::centered_position(screen, QSize(800, 600)), expected);
}

void TestAppWindow::history_held_by_another_program_at_start_is_read_once_free()
{
    HistoryWindow window({"one", "two", "three"});
    auto lock = std::make_unique<ForeignLock>(window.store_path());
    m_capture->clear();
    window.reopen(); // its start waits for the lock as long as any store operation does
    QCOMPARE(window.rows(), 0);
    auto *note = window->findChild<QLabel *>("history_note");
    QVERIFY(note && !note->isHidden());
    QVERIFY2(note->text().startsWith("The history is still being read: the database cannot be read at the moment ("),
             qPrintable(note->text()));
    // A copy meanwhile is kept and shown; it does not stand for the whole history.
    QApplication::clipboard()->setText("copied meanwhile");
    QTRY_COMPARE(window.rows(), 1);

    lock.reset();
    QTRY_COMPARE_WITH_TIMEOUT(window.entries(), QStringList({"one", "two", "three", "copied meanwhile"}), 15000);
    QVERIFY(note->isHidden());
    window.wait_for_writes();
    QCOMPARE(window.stored(), QStringList({"one", "two", "three", "copied meanwhile"}));
    // One line for the time the store could not be read, however many tries it took.
    QCOMPARE(m_capture->out.filter("Database error: ").size(), 1);
}

QTEST_MAIN(TestAppWindow)
#include "test_app_window.moc"
