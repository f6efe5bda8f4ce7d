#include "common/config.h"
#include "common/dialogs.h"
#include "history/app.h"
#include "history/history_store.h"
#include "support/capture.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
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
    void delete_rows_in_descending_order();
    void delete_two_of_three_equal_texts();
    void delete_entry_no_longer_stored();
    void failed_deletion_changes_nothing();
    void deletion_meets_lock_of_another_process();
    void save_answer_no_uses_noted_selection();
    void save_all_and_filter_decides();
    void save_cancelled_or_unknown_filter_writes_nothing();
    void save_system_encoding();
    void save_utf8_system_encoding();
    void save_refuses_unencodable_text();
    void save_to_unwritable_path();
    void email_selected();
    void close_hides_and_turns_notifications_off();
    void tray_menu_and_clicks();
    void exit_ends_event_loop_with_zero();
    void about_box();
    void donate_buttons();

private:
    std::unique_ptr<App> make_app(const QStringList &stored_texts = {});
    QStringList stored() const;
    QStringList list_texts(const App &app) const;
    QByteArray read_file(const QString &path) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ChannelCapture> m_capture;
    UrlCatcher m_urls;
    QString m_folder;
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
    m_dir = std::make_unique<QTemporaryDir>();
    m_folder = m_dir->filePath("database");
    m_capture = std::make_unique<ChannelCapture>();
    m_urls.urls.clear();
    Dialogs::set_scripted(true);
    Dialogs::reset();
}

void TestCommands::cleanup()
{
    QTextCodec::setCodecForLocale(m_locale_codec);
    Dialogs::set_scripted(false);
    Dialogs::reset();
    m_capture.reset();
    m_dir.reset();
}

std::unique_ptr<App> TestCommands::make_app(const QStringList &stored_texts)
{
    history::HistoryStore store(m_folder, m_folder + "/clipboard.db");
    QString error;
    if (!store.ensure_directory(&error) || !store.create_table(&error))
        qFatal("store: %s", qPrintable(error));
    for (const QString &text : stored_texts)
        store.save_text(text, &error);
    auto app = std::make_unique<App>(m_folder, m_dir->filePath("hub/MasterDB.db"));
    m_capture->clear();
    return app;
}

QStringList TestCommands::stored() const
{
    history::HistoryStore store(m_folder, m_folder + "/clipboard.db");
    QStringList texts;
    QString error;
    store.load_texts(&texts, &error);
    return texts;
}

QStringList TestCommands::list_texts(const App &app) const
{
    QStringList texts;
    for (int i = 0; i < app.listWidget()->count(); ++i)
        texts << app.listWidget()->item(i)->data(Qt::UserRole).toString();
    return texts;
}

QByteArray TestCommands::read_file(const QString &path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

const QStringList kSwitchRecords = {"Toggle view button clicked.", "List reloaded from database.",
                                    "Loading text from database."};

void TestCommands::copy_back_without_question()
{
    auto app = make_app({"", "loaded\tat start"});
    app->item_double_clicked(app->listWidget()->item(1));
    QCOMPARE(QApplication::clipboard()->text(), QString("loaded\tat start"));
    QCOMPARE(app->listWidget()->count(), 2);
    QVERIFY(m_capture->log.isEmpty());
    QVERIFY(Dialogs::requests().isEmpty());

    app->item_double_clicked(app->listWidget()->item(0)); // empty full text
    QCOMPARE(QApplication::clipboard()->text(), QString());
    QCOMPARE(app->listWidget()->count(), 2);

    QApplication::clipboard()->setText("copied elsewhere"); // the flag was consumed
    QCOMPARE(list_texts(*app).last(), QString("copied elsewhere"));
}

void TestCommands::copy_back_in_short_view()
{
    const QString full = QString(90, 'f') + "\r\nend";
    auto app = make_app({full});
    app->toggle_view_mode();
    app->listWidget()->item(0)->setSelected(true);
    m_capture->clear();

    app->item_double_clicked(app->listWidget()->item(0));
    QCOMPARE(QApplication::clipboard()->text(), full);
    QCOMPARE(m_capture->log, kSwitchRecords + kSwitchRecords);
    QCOMPARE(app->viewMode(), QString("short"));
    QCOMPARE(app->listWidget()->count(), 1);
    QVERIFY(app->listWidget()->selectedItems().isEmpty());
    QCOMPARE(stored(), QStringList{full});
}

void TestCommands::copy_back_question_answers()
{
    auto app = make_app({QString(80, 'q')});
    app->toggle_notifications();
    app->toggle_view_mode();
    QApplication::clipboard()->setText("before");
    Dialogs::reset();

    QString mode_during_question;
    QString shown_during_question;
    Dialogs::set_request_hook([&](const Dialogs::Request &) {
        mode_during_question = app->viewMode();
        shown_during_question = app->listWidget()->item(0)->text();
    });
    Dialogs::push_answer(QMessageBox::No);
    app->item_double_clicked(app->listWidget()->item(0));
    QCOMPARE(Dialogs::requests().size(), 1);
    const auto question = Dialogs::requests().first();
    QCOMPARE(question.title, QString("Copy to Clipboard?"));
    QCOMPARE(question.text, QString("Do you want to copy this text to the clipboard?"));
    QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(question.default_button, QMessageBox::Yes);
    QVERIFY(question.has_parent);
    QCOMPARE(mode_during_question, QString("long"));
    QCOMPARE(shown_during_question, QString(80, 'q'));
    QCOMPARE(app->viewMode(), QString("short"));
    QCOMPARE(QApplication::clipboard()->text(), QString("before"));

    Dialogs::set_request_hook({});
    Dialogs::push_answer(QMessageBox::Ok); // the next capture's notification box
    QApplication::clipboard()->setText("captured normally after No");
    QCOMPARE(list_texts(*app).last(), QString("captured normally after No"));

    const int entries = app->listWidget()->count();
    Dialogs::push_answer(QMessageBox::Yes);
    app->item_double_clicked(app->listWidget()->item(0));
    QCOMPARE(QApplication::clipboard()->text(), QString(80, 'q'));
    QCOMPARE(app->listWidget()->count(), entries);
}

void TestCommands::delete_rows_in_descending_order()
{
    auto app = make_app({"r0", "r1", "r2", "r3", "r4", "r5"});
    for (int row : {4, 1, 3})
        app->listWidget()->item(row)->setSelected(true);
    app->findChild<QPushButton *>("button_delete")->click();
    QCOMPARE(list_texts(*app), QStringList({"r0", "r2", "r5"}));
    QCOMPARE(stored(), QStringList({"r0", "r2", "r5"}));
    QCOMPARE(m_capture->log, QStringList{"Text deleted from database."});
    QVERIFY(Dialogs::requests().isEmpty());

    m_capture->clear();
    app->delete_selected_items(); // nothing selected
    QCOMPARE(m_capture->log, QStringList{"Text deleted from database."});
    QCOMPARE(list_texts(*app), QStringList({"r0", "r2", "r5"}));
    QCOMPARE(stored(), QStringList({"r0", "r2", "r5"}));
}

void TestCommands::delete_two_of_three_equal_texts()
{
    auto app = make_app({"A", "B", "A", "C", "A"});
    app->listWidget()->item(4)->setSelected(true);
    app->listWidget()->item(2)->setSelected(true);
    app->delete_selected_items();
    QCOMPARE(list_texts(*app), QStringList({"A", "B", "C"}));
    SQLite::Database db((m_folder + "/clipboard.db").toStdString());
    SQLite::Statement query(db, "SELECT group_concat(rowid) FROM clipboard WHERE text = 'A'");
    QVERIFY(query.executeStep());
    QCOMPARE(query.getColumn(0).getString(), std::string("5")); // rows 1 and 3 went
}

void TestCommands::delete_entry_no_longer_stored()
{
    auto app = make_app({"gone elsewhere", "kept"});
    {
        SQLite::Database db((m_folder + "/clipboard.db").toStdString(), SQLite::OPEN_READWRITE);
        db.exec("DELETE FROM clipboard WHERE text = 'gone elsewhere'");
    }
    app->listWidget()->item(0)->setSelected(true);
    app->delete_selected_items();
    QCOMPARE(list_texts(*app), QStringList{"kept"});
    QCOMPARE(stored(), QStringList{"kept"});
    QVERIFY(m_capture->out.isEmpty());
}

void TestCommands::failed_deletion_changes_nothing()
{
    auto app = make_app({"A", "B"});
    {
        SQLite::Database db((m_folder + "/clipboard.db").toStdString(), SQLite::OPEN_READWRITE);
        db.exec("CREATE TRIGGER keep_b BEFORE DELETE ON clipboard WHEN old.text = 'B' "
                "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    app->listWidget()->selectAll();
    app->delete_selected_items();
    QCOMPARE(list_texts(*app), QStringList({"A", "B"}));
    QCOMPARE(stored(), QStringList({"A", "B"}));
    QCOMPARE(m_capture->out, QStringList{"Database error: refused"});
}

void TestCommands::deletion_meets_lock_of_another_process()
{
    auto app = make_app({"A", "B"});
    QProcess holder; // another program holds the store's lock for as long as its input is open
    holder.start("sqlite3", {m_folder + "/clipboard.db"});
    QVERIFY2(holder.waitForStarted(), "the sqlite3 command is needed for this test");
    holder.write("BEGIN EXCLUSIVE;\n");
    const auto store_is_locked = [this] {
        try {
            SQLite::Database probe((m_folder + "/clipboard.db").toStdString(), SQLite::OPEN_READONLY);
            probe.exec("SELECT count(*) FROM clipboard");
            return false;
        } catch (const std::exception &) {
            return true;
        }
    };
    QTRY_VERIFY_WITH_TIMEOUT(store_is_locked(), 10000);

    app->listWidget()->item(0)->setSelected(true);
    app->delete_selected_items();
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished());

    QCOMPARE(m_capture->out.size(), 1);
    QVERIFY2(m_capture->out.first().startsWith("Database error: ") && m_capture->out.first().contains("locked"),
             qPrintable(m_capture->out.first()));
    QCOMPARE(list_texts(*app), QStringList({"A", "B"}));
    QCOMPARE(stored(), QStringList({"A", "B"}));
}

void TestCommands::save_answer_no_uses_noted_selection()
{
    const QString one = QString(100, '1') + "\nmore";
    const QString three = QString(75, '3');
    auto app = make_app({one, "two", three});
    app->toggle_view_mode();
    app->listWidget()->item(2)->setSelected(true);
    app->listWidget()->item(0)->setSelected(true);
    m_capture->clear();

    const QString path = m_dir->filePath("out.txt");
    QString mode_during_question;
    Dialogs::set_request_hook([&](const Dialogs::Request &r) {
        if (r.kind == "question")
            mode_during_question = app->viewMode();
    });
    Dialogs::push_answer(QMessageBox::No);
    Dialogs::push_file_answer(path, "Text Files (*.txt)");
    app->findChild<QPushButton *>("button_save")->click();

    QCOMPARE(read_file(path), (three + "\n" + one).toUtf8());
    QCOMPARE(mode_during_question, QString("long"));
    QCOMPARE(app->viewMode(), QString("short"));
    QVERIFY(app->listWidget()->selectedItems().isEmpty());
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

void TestCommands::save_all_and_filter_decides()
{
    auto app = make_app({"a,b", "", "  c"});
    app->listWidget()->item(1)->setSelected(true);
    const QString path = m_dir->filePath("named.json");
    Dialogs::push_answer(QMessageBox::Yes);
    Dialogs::push_file_answer(path, "CSV Files (*.csv)");
    app->save_items();
    QCOMPARE(read_file(path), QByteArray("\"a,b\"\r\n\"\"\r\n  c\r\n"));
    QCOMPARE(app->listWidget()->selectedItems().size(), 1); // the long view keeps the selection

    Dialogs::push_answer(QMessageBox::Yes);
    Dialogs::push_file_answer(path, "JSON Files (*.json)");
    app->save_items();
    QCOMPARE(read_file(path), QByteArray("[\n    \"a,b\",\n    \"\",\n    \"  c\"\n]"));

    // Nothing selected and "just selected": empty outputs.
    app->listWidget()->clearSelection();
    for (const auto &[filter, expected] : {std::pair<QString, QByteArray>{"JSON Files (*.json)", "[]"},
                                           {"Text Files (*.txt)", ""},
                                           {"CSV Files (*.csv)", ""}}) {
        Dialogs::push_answer(QMessageBox::No);
        Dialogs::push_file_answer(path, filter);
        app->save_items();
        QCOMPARE(read_file(path), expected);
    }
}

void TestCommands::save_cancelled_or_unknown_filter_writes_nothing()
{
    auto app = make_app({"x"});
    app->toggle_view_mode();
    Dialogs::push_answer(QMessageBox::Yes); // and no file answer: the dialog is cancelled
    app->save_items();
    QCOMPARE(app->viewMode(), QString("short")); // still switched back
    const QString path = m_dir->filePath("never.txt");
    Dialogs::push_answer(QMessageBox::Yes);
    Dialogs::push_file_answer(path, "All Files (*)");
    app->save_items();
    QVERIFY(!QFile::exists(path));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList());
}

void TestCommands::save_system_encoding()
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("Windows-1252"));
    auto app = make_app({QString::fromUtf8("é\t") + QChar(0x1b), "two"});
    const QString path = m_dir->filePath("out");
    for (const auto &[filter, expected] :
         {std::pair<QString, QByteArray>{"JSON Files (*.json)", "[\n    \"\xE9\\t\\u001b\",\n    \"two\"\n]"},
          {"Text Files (*.txt)", "\xE9\t\x1b\ntwo"},
          {"CSV Files (*.csv)", "\xC3\xA9\t\x1b\r\ntwo\r\n"}}) {
        Dialogs::push_answer(QMessageBox::Yes);
        Dialogs::push_file_answer(path, filter);
        app->save_items();
        QCOMPARE(read_file(path), expected);
    }
}

void TestCommands::save_utf8_system_encoding()
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    auto app = make_app({QString::fromUtf8("é日😀"), "two"});
    const QString path = m_dir->filePath("out");
    Dialogs::push_answer(QMessageBox::Yes);
    Dialogs::push_file_answer(path, "JSON Files (*.json)");
    app->save_items();
    QCOMPARE(read_file(path), QByteArray("[\n    \"\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80\",\n    \"two\"\n]"));

    // A lone surrogate has no UTF-8 form: refused, never replaced.
    for (const QString &lone : {QString("x") + QChar(0xD800), QString("x") + QChar(0xDC00) + "y"}) {
        app->listWidget()->item(1)->setData(Qt::UserRole, lone);
        for (const QString &filter : {QString("JSON Files (*.json)"), QString("Text Files (*.txt)")}) {
            Dialogs::push_answer(QMessageBox::Yes);
            Dialogs::push_file_answer(path, filter);
            app->save_items();
            QCOMPARE(Dialogs::requests().last().kind, QString("warning"));
        }
    }
    QCOMPARE(read_file(path).left(5), QByteArray("[\n   "));
}

void TestCommands::save_refuses_unencodable_text()
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("Windows-1252"));
    auto app = make_app({QString::fromUtf8("日本")});
    const QString path = m_dir->filePath("kept.json");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("earlier content");
    }
    Dialogs::push_answer(QMessageBox::Yes);
    Dialogs::push_file_answer(path, "JSON Files (*.json)");
    app->save_items();
    QCOMPARE(read_file(path), QByteArray("earlier content"));
    QCOMPARE(Dialogs::requests().last().kind, QString("warning"));
    QVERIFY(Dialogs::requests().last().text.contains("CSV"));

    Dialogs::push_answer(QMessageBox::Yes);
    Dialogs::push_file_answer(path, "CSV Files (*.csv)");
    app->save_items();
    QCOMPARE(read_file(path), QByteArray("\xE6\x97\xA5\xE6\x9C\xAC\r\n"));
}

void TestCommands::save_to_unwritable_path()
{
    auto app = make_app({"x"});
    QFile blocker(m_dir->filePath("not-a-folder"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = m_dir->filePath("not-a-folder/out.json");
    Dialogs::push_answer(QMessageBox::Yes);
    Dialogs::push_file_answer(path, "JSON Files (*.json)");
    app->save_items();
    QCOMPARE(Dialogs::requests().last().kind, QString("critical"));
    QVERIFY(Dialogs::requests().last().has_parent);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"not-a-folder"});
}

void TestCommands::email_selected()
{
    auto app = make_app({"x y", "skip", "1&2"});
    app->toggle_view_mode();
    app->listWidget()->item(0)->setSelected(true);
    app->listWidget()->item(2)->setSelected(true);
    m_capture->clear();
    app->findChild<QPushButton *>("button_email")->click();
    QCOMPARE(m_urls.urls.size(), 1);
    const QUrl url = m_urls.urls.first();
    QCOMPARE(url.scheme(), QString("mailto"));
    QCOMPARE(url.query(QUrl::FullyEncoded), QString("subject=Selected%20Items&body=x%20y%0A1%262"));
    QCOMPARE(m_capture->log, kSwitchRecords + QStringList{"Sending email of text"} + kSwitchRecords);

    m_urls.urls.clear();
    app->listWidget()->clearSelection();
    app->email_selected_items();
    QCOMPARE(m_urls.urls.first().query(QUrl::FullyEncoded), QString("subject=Selected%20Items&body="));
}

void TestCommands::close_hides_and_turns_notifications_off()
{
    auto app = make_app();
    app->show();
    app->toggle_notifications();
    auto *button = app->findChild<QPushButton *>("button_notifications");
    QCOMPARE(button->text(), QString("Notifications: ON"));
    m_capture->clear();

    QCloseEvent event;
    QApplication::sendEvent(app.get(), &event);
    QVERIFY(!event.isAccepted());
    QVERIFY(!app->notificationsEnabled());
    QCOMPARE(button->text(), QString("Notifications: OFF"));
    QCOMPARE(m_capture->log, QStringList{"Program is minimizing to system tray. Notifications toggled off."});
    // Hidden to the tray where there is one; minimised where there is none, so it stays reachable.
    QVERIFY(!app->isVisible() || app->isMinimized());

    QApplication::clipboard()->setText("captured while away");
    QVERIFY(Dialogs::requests().isEmpty());
    QCOMPARE(list_texts(*app), QStringList{"captured while away"});

    QCloseEvent again; // notifications already off: the same path
    QApplication::sendEvent(app.get(), &again);
    QVERIFY(!again.isAccepted());
    QCOMPARE(m_capture->log.count("Program is minimizing to system tray. Notifications toggled off."), 2);
}

void TestCommands::tray_menu_and_clicks()
{
    auto app = make_app();
    QStringList entries;
    for (QAction *action : app->trayMenu()->actions())
        entries << action->text();
    QCOMPARE(entries, QStringList({"Open", "Donate", "Exit"}));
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
    QCOMPARE(m_urls.urls, QList<QUrl>{QUrl(config::DONATE_URL)});
    QCOMPARE(m_capture->log, QStringList{"Donate page opened"});
}

void TestCommands::exit_ends_event_loop_with_zero()
{
    auto app = make_app();
    app->show();
    QTimer::singleShot(0, app->trayMenu()->actions().at(2), &QAction::trigger);
    QTimer guard; // a broken Exit must not hang the test run
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(20000);
    QCOMPARE(QApplication::exec(), 0);
    QCOMPARE(m_capture->log, QStringList{"Exit requested through system tray."});
    QVERIFY(app->isVisible()); // quitting sends no close event

    QCloseEvent event; // after Exit a close request closes for real
    QApplication::sendEvent(app.get(), &event);
    QVERIFY(event.isAccepted());
    QCOMPARE(m_capture->log.last(), QString("Program is closing."));
}

void TestCommands::about_box()
{
    auto app = make_app();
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
        QString("Website: ") + config::WEBSITE_URL,
        "",
        QString("Donate: ") + config::DONATE_URL,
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
    QCOMPARE(m_urls.urls, QList<QUrl>{QUrl(config::DONATE_URL)});
    QCOMPARE(m_capture->log, QStringList({"Showing about dialog.", "About dialog OK clicked."}));
}

void TestCommands::donate_buttons()
{
    auto app = make_app();
    app->findChild<QPushButton *>("button_donate")->click();
    QCOMPARE(m_urls.urls, QList<QUrl>{QUrl(config::RIBBON_DONATE_URL)});
    QVERIFY(m_capture->log.isEmpty());
    QVERIFY(QString(config::DONATE_URL).startsWith("https://www."));
    QVERIFY(QString(config::RIBBON_DONATE_URL).endsWith("/donate"));
    QVERIFY(!QString(config::RIBBON_DONATE_URL).contains("www."));
}

QTEST_MAIN(TestCommands)
#include "test_commands.moc"
