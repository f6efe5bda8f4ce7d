#include "common/dialogs.h"
#include "history/app.h"
#include "history/history_store.h"
#include "support/capture.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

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
    void secret_copies_are_not_kept();
    void view_switch_rebuilds_and_restores();
    void run_in_long_view_switches_around_action();
    void failed_store_write_keeps_the_entry();
    void unusable_store_opens_empty();
    void centered_position_data();
    void centered_position();

private:
    std::unique_ptr<App> make_app();
    QStringList stored() const;
    QStringList full_texts(const App &app) const;
    QStringList shown_texts(const App &app) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ChannelCapture> m_capture;
    QString m_folder;
};

void TestAppWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_folder = m_dir->filePath("database");
    m_capture = std::make_unique<ChannelCapture>();
    Dialogs::set_scripted(true);
    Dialogs::reset();
}

void TestAppWindow::cleanup()
{
    Dialogs::set_scripted(false);
    Dialogs::reset();
    m_capture.reset();
    m_dir.reset();
}

std::unique_ptr<App> TestAppWindow::make_app()
{
    return std::make_unique<App>(m_folder, m_dir->filePath("hub/MasterDB.db"));
}

QStringList TestAppWindow::stored() const
{
    history::HistoryStore store(m_folder, m_folder + "/clipboard.db");
    QStringList texts;
    QString error;
    if (!store.load_texts(&texts, &error))
        qWarning() << error;
    return texts;
}

QStringList TestAppWindow::full_texts(const App &app) const
{
    QStringList texts;
    for (int i = 0; i < app.listWidget()->count(); ++i)
        texts << app.listWidget()->item(i)->data(Qt::UserRole).toString();
    return texts;
}

QStringList TestAppWindow::shown_texts(const App &app) const
{
    QStringList texts;
    for (int i = 0; i < app.listWidget()->count(); ++i)
        texts << app.listWidget()->item(i)->text();
    return texts;
}

void TestAppWindow::ribbon_rows_in_order()
{
    auto app = make_app();
    QCOMPARE(app->windowTitle(), QString("NORLAK:Snippora"));
    QCOMPARE(app->size(), QSize(800, 600));
    auto *ribbon = app->centralWidget()->layout()->itemAt(0)->layout();
    QVERIFY(ribbon);
    QCOMPARE(ribbon->count(), 2);
    QStringList rows;
    for (int r = 0; r < 2; ++r) {
        QStringList labels;
        auto *row = ribbon->itemAt(r)->layout();
        for (int i = 0; i < row->count(); ++i) {
            QWidget *w = row->itemAt(i)->widget();
            if (auto *button = qobject_cast<QPushButton *>(w))
                labels << button->text();
            else if (qobject_cast<QComboBox *>(w))
                labels << "<themes>";
        }
        rows << labels.join(" | ");
    }
    QCOMPARE(rows.at(0), QString("Notifications: OFF | <themes> | Save All/Selected | Delete Selected"));
    QCOMPARE(rows.at(1), QString("Email Selected | Long View: Off | Donate | About"));
    QCOMPARE(app->centralWidget()->layout()->itemAt(1)->widget(), app->listWidget());
    QCOMPARE(app->listWidget()->selectionMode(), QAbstractItemView::ExtendedSelection);
    QVERIFY(app->listWidget()->wordWrap());
    QCOMPARE(m_capture->log.mid(0, 4),
             QStringList(
                 {"Setting up UI.", "Setting up UI Ribbin.", "Database initialized.", "Loading text from database."}));
}

void TestAppWindow::loads_stored_history_oldest_first()
{
    {
        history::HistoryStore store(m_folder, m_folder + "/clipboard.db");
        QString error;
        QVERIFY(store.ensure_directory(&error) && store.create_table(&error));
        for (const QString &text : {QString("first\r\nsecond line"), QString(), QString("third")})
            QVERIFY(store.save_text(text, &error));
    }
    const QString on_clipboard = "already on the clipboard";
    QApplication::clipboard()->setText(on_clipboard);

    auto app = make_app();
    QCOMPARE(full_texts(*app), QStringList({"first\r\nsecond line", "", "third"}));
    QCOMPARE(shown_texts(*app), full_texts(*app));
    QCOMPARE(stored().size(), 3); // the text already on the clipboard was not captured
}

void TestAppWindow::capture_appends_and_stores()
{
    auto app = make_app();
    app->listWidget()->addItem("stray, not stored"); // the list is appended to, never rebuilt
    m_capture->clear();
    QApplication::clipboard()->setText("copied\ttext");
    QApplication::clipboard()->setText("copied\ttext");
    QCOMPARE(full_texts(*app).mid(1), QStringList({"copied\ttext", "copied\ttext"}));
    app->wait_for_pending_writes();
    QCOMPARE(stored(), QStringList({"copied\ttext", "copied\ttext"}));
    QCOMPARE(m_capture->log, QStringList({"Text saved to database.", "Text saved to database."}));
    QVERIFY(Dialogs::requests().isEmpty()); // notifications are off

    QApplication::clipboard()->setImage(QImage(4, 4, QImage::Format_RGB32));
    QCOMPARE(full_texts(*app).last(), QString());
    app->wait_for_pending_writes();
    QCOMPARE(stored().last(), QString());
}

void TestAppWindow::capture_skips_exactly_one_signal_after_flag()
{
    auto app = make_app();
    app->listWidget()->addItem(new QListWidgetItem("x"));
    app->listWidget()->item(0)->setData(Qt::UserRole, "copied back");
    app->item_double_clicked(app->listWidget()->item(0)); // sets the flag, then writes the clipboard
    QCOMPARE(QApplication::clipboard()->text(), QString("copied back"));
    QCOMPARE(app->listWidget()->count(), 1);
    QApplication::clipboard()->setText("next copy");
    QCOMPARE(app->listWidget()->count(), 2);
    app->wait_for_pending_writes();
    QCOMPARE(stored(), QStringList{"next copy"});
}

void TestAppWindow::notification_box_after_the_row_is_stored()
{
    auto app = make_app();
    app->toggle_notifications();
    QStringList stored_when_asked;
    int entries_when_asked = -1;
    Dialogs::set_request_hook([&](const Dialogs::Request &) {
        stored_when_asked = stored();
        entries_when_asked = app->listWidget()->count();
    });
    QApplication::clipboard()->setText("noted");
    QCOMPARE(Dialogs::requests().size(), 1);
    const Dialogs::Request request = Dialogs::requests().first();
    QCOMPARE(request.kind, QString("information"));
    QCOMPARE(request.title, QString("Notification"));
    QCOMPARE(request.text, QString("Text copied to clipboard, added to the list, and saved to the database."));
    QVERIFY(request.has_parent);
    QCOMPARE(stored_when_asked, QStringList{"noted"});
    QCOMPARE(entries_when_asked, 1);
}

void TestAppWindow::secret_copies_are_not_kept()
{
    auto app = make_app();
    app->toggle_notifications();
    const auto copy_secret = [] {
        auto *data = new QMimeData;
        data->setText("hunter2");
        data->setData("x-kde-passwordManagerHint", "secret");
        QApplication::clipboard()->setMimeData(data);
    };
    copy_secret();
    QCOMPARE(app->listWidget()->count(), 0);
    QCOMPARE(stored(), QStringList());
    QVERIFY(Dialogs::requests().isEmpty());
    QCOMPARE(m_capture->log.last(), QString("Clipboard content marked as secret was not saved."));

    // A copy-back's flag is consumed by the next signal first, whatever it carries.
    app->listWidget()->addItem("x");
    app->listWidget()->item(0)->setData(Qt::UserRole, "back");
    Dialogs::push_answer(QMessageBox::Yes);
    app->item_double_clicked(app->listWidget()->item(0));
    m_capture->clear();
    copy_secret();
    QCOMPARE(m_capture->log, QStringList({"Clipboard content marked as secret was not saved."}));
    QApplication::clipboard()->setText("ordinary");
    app->wait_for_pending_writes();
    QCOMPARE(stored(), QStringList{"ordinary"});
}

void TestAppWindow::view_switch_rebuilds_and_restores()
{
    const QString long_text = QString(80, 'L') + "\nsecond";
    auto app = make_app();
    QApplication::clipboard()->setText(long_text);
    QApplication::clipboard()->setText("short");
    app->listWidget()->item(1)->setSelected(true);
    auto *view_button = app->findChild<QPushButton *>("button_view_mode");
    m_capture->clear();

    view_button->click();
    QCOMPARE(app->viewMode(), QString("short"));
    QCOMPARE(view_button->text(), QString("Long View: On"));
    QCOMPARE(shown_texts(*app), QStringList({QString(70, 'L') + "...", "short"}));
    QCOMPARE(full_texts(*app), QStringList({long_text, "short"}));

    QApplication::clipboard()->setText("a\r\nb"); // captured in the short view
    QCOMPARE(app->listWidget()->item(2)->text(), QString("a b"));

    view_button->click();
    QCOMPARE(app->viewMode(), QString("long"));
    QCOMPARE(view_button->text(), QString("Long View: Off"));
    QCOMPARE(shown_texts(*app), QStringList({long_text, "short", "a\r\nb"}));
    QVERIFY(app->listWidget()->selectedItems().isEmpty());
    QCOMPARE(m_capture->log,
             QStringList({"Toggle view button clicked.", "List reloaded from database.", "Loading text from database.",
                          "Text saved to database.", "Toggle view button clicked.", "List reloaded from database.",
                          "Loading text from database."}));
}

void TestAppWindow::run_in_long_view_switches_around_action()
{
    auto app = make_app();
    QApplication::clipboard()->setText(QString(100, 'x'));

    QString mode_seen;
    QString text_seen;
    app->run_in_long_view([&] {
        mode_seen = app->viewMode();
        text_seen = app->listWidget()->item(0)->text();
    });
    QCOMPARE(mode_seen, QString("long"));

    app->toggle_view_mode();
    m_capture->clear();
    app->run_in_long_view([&] {
        mode_seen = app->viewMode();
        text_seen = app->listWidget()->item(0)->text();
    });
    QCOMPARE(mode_seen, QString("long"));
    QCOMPARE(text_seen, QString(100, 'x'));
    QCOMPARE(app->viewMode(), QString("short"));
    QCOMPARE(m_capture->log.size(), 6);
}

void TestAppWindow::failed_store_write_keeps_the_entry()
{
    auto app = make_app();
    QVERIFY(QFile::remove(m_folder + "/clipboard.db"));
    QVERIFY(QDir(m_folder).removeRecursively());
    m_capture->clear();
    QApplication::clipboard()->setText("kept in the list");
    QCOMPARE(full_texts(*app), QStringList{"kept in the list"});
    QTRY_COMPARE(m_capture->out.size(), 1); // reported as soon as the write fails
    app->wait_for_pending_writes();
    QCOMPARE(m_capture->out.size(), 1); // and only once
    QVERIFY2(m_capture->out.first().startsWith("Database error: "), qPrintable(m_capture->out.first()));
}

void TestAppWindow::unusable_store_opens_empty()
{
    {
        QFile file(m_folder); // a file where the folder should be
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    auto app = make_app();
    QCOMPARE(app->listWidget()->count(), 0);
    QCOMPARE(m_capture->out.size(), 1);
    QVERIFY(m_capture->out.first().startsWith("Database error: "));
    QVERIFY(m_capture->log.contains("Database initialized."));
    QVERIFY(QFileInfo(m_folder).isFile());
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
    QCOMPARE(App::centered_position(screen, QSize(800, 600)), expected);
}

QTEST_MAIN(TestAppWindow)
#include "test_app_window.moc"
