#include "common/dialogs.h"
#include "history/desktop/paste_back.h"
#include "history/desktop/user_settings.h"
#include "history/list/entry_view.h"
#include "history/list/history_model.h"
#include "history/window/app.h"
#include "support/capture.h"
#include "support/fake_paste_target.h"
#include "support/history_window.h"
#include "support/scripted_dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

// Choosing an entry in a window brought up by the shortcut or a show request pastes it into the
// window the user came from; the other ways of choosing, and a window brought up otherwise, copy.
class TestPasteAfterChoosing : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void choosing_data();
    void choosing();
    void no_to_the_copy_back_question_pastes_nothing();

private:
    // A window over "older", "newest one" and "before" (on the clipboard), with the paste target `m_windows` and a settings
    // file of its own.
    void open(const QString &target_class = QStringLiteral("Gedit"));
    void bring_up(const QString &how);
    // The entry "newest one" made current, and the action on it.
    void choose(const QString &action);

    std::unique_ptr<ChannelCapture> m_capture;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<HistoryWindow> m_window;
    std::unique_ptr<QSettings> m_settings;
    FakePasteTarget *m_windows = nullptr;
};

namespace {

constexpr history::PasteTarget::WindowId kEditor = 7;
constexpr history::PasteTarget::WindowId kOurs = 9;

} // namespace

void TestPasteAfterChoosing::init()
{
    m_capture = std::make_unique<ChannelCapture>();
    m_dialogs = std::make_unique<ScriptedDialogs>();
}

void TestPasteAfterChoosing::cleanup()
{
    m_window.reset();
    m_settings.reset();
    m_dialogs.reset();
    m_capture.reset();
}

void TestPasteAfterChoosing::open(const QString &target_class)
{
    m_window = std::make_unique<HistoryWindow>(QStringList{"older", "newest one"});
    m_settings = std::make_unique<QSettings>(m_window->path("settings.ini"), QSettings::IniFormat);
    (*m_window)->use_settings(m_settings.get());
    auto windows = std::make_unique<FakePasteTarget>();
    m_windows = windows.get();
    FakePasteTarget::Window editor;
    editor.window_class = target_class;
    m_windows->windows[kEditor] = editor;
    FakePasteTarget::Window ours;
    ours.own = true;
    m_windows->windows[kOurs] = ours;
    (*m_window)->use_paste_target(std::move(windows));
    QApplication::clipboard()->setText("before");
    m_window->wait_for_captures();
    m_capture->clear();
}

void TestPasteAfterChoosing::bring_up(const QString &how)
{
    history::App &app = m_window->app();
    app.hide();
    m_windows->active = kEditor;
    if (how == "shortcut") {
        app.toggle_from_shortcut();
    } else if (how == "show request") {
        app.show_on_request();
    } else {
        app.show(); // as the tray does
        app.activateWindow();
    }
    QVERIFY(QTest::qWaitForWindowActive(&app));
    // From here on ours is the active window.
    m_windows->active = kOurs;
}

void TestPasteAfterChoosing::choose(const QString &action)
{
    history::App &app = m_window->app();
    history::EntryView *list = app.listWidget();
    const int row = m_window->entries().indexOf("newest one");
    QVERIFY(row >= 0);
    const QModelIndex newest = app.entries()->index(row);
    list->setCurrentIndex(newest);
    const Qt::KeyboardModifiers modifiers = action.startsWith("Shift+") ? Qt::ShiftModifier : Qt::NoModifier;
    if (action.endsWith("in the field")) {
        app.searchField()->setFocus();
        QTest::keyClick(app.searchField(), Qt::Key_Return, modifiers);
    } else if (action.endsWith("in the list")) {
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Return, modifiers);
    } else {
        // A double-click is a click and a second press within the double-click time.
        const QPoint at = list->visualRect(newest).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
}

void TestPasteAfterChoosing::choosing_data()
{
    QTest::addColumn<QString>("brought_up");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("after_choosing");
    QTest::addColumn<QString>("target_class");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<bool>("stays");

    const QStringList pasted{"activate 7", "Ctrl+V to 7"};
    const QStringList none;
    const QString editor = "Gedit";
    const QString keys = "Ctrl+V";
    QTest::newRow("shortcut, Enter in the field") << "shortcut"
                                                  << "Enter in the field" << true << editor << keys << pasted << false;
    QTest::newRow("show request, Enter in the field")
        << "show request"
        << "Enter in the field" << true << editor << keys << pasted << false;
    QTest::newRow("shortcut, Enter in the list") << "shortcut"
                                                 << "Enter in the list" << true << editor << keys << pasted << false;
    QTest::newRow("shortcut, double-click") << "shortcut"
                                            << "double-click" << true << editor << keys << pasted << false;
    QTest::newRow("into a terminal") << "shortcut"
                                     << "Enter in the field" << true
                                     << history::default_terminals(platform::current).first() << keys
                                     << QStringList{"activate 7", "Ctrl+Shift+V to 7"} << false;
    QTest::newRow("keys of the settings")
        << "shortcut"
        << "Enter in the list" << true << editor << "Shift+Ins" << QStringList{"activate 7", "Shift+Ins to 7"} << false;

    QTest::newRow("shortcut, Shift+Enter in the field")
        << "shortcut"
        << "Shift+Enter in the field" << true << editor << keys << none << false;
    QTest::newRow("shortcut, Shift+Enter in the list")
        << "shortcut"
        << "Shift+Enter in the list" << true << editor << keys << none << false;
    QTest::newRow("setting off, Enter") << "shortcut"
                                        << "Enter in the field" << false << editor << keys << none << false;
    QTest::newRow("setting off, double-click") << "shortcut"
                                               << "double-click" << false << editor << keys << none << true;
    QTest::newRow("tray, Enter in the field") << "tray"
                                              << "Enter in the field" << true << editor << keys << none << true;
    QTest::newRow("tray, Shift+Enter in the list")
        << "tray"
        << "Shift+Enter in the list" << true << editor << keys << none << true;
    QTest::newRow("tray, double-click") << "tray"
                                        << "double-click" << true << editor << keys << none << true;
}

void TestPasteAfterChoosing::choosing()
{
    QFETCH(QString, brought_up);
    QFETCH(QString, action);
    QFETCH(bool, after_choosing);
    QFETCH(QString, target_class);
    QFETCH(QString, keys);
    QFETCH(QStringList, events);
    QFETCH(bool, stays);

    open(target_class);
    bring_up(brought_up);
    // The settings count as they are when the entry is chosen.
    history::PasteSettings paste = history::read_paste_settings(*m_settings);
    paste.after_choosing = after_choosing;
    paste.keys = keys;
    history::write_paste_settings(*m_settings, paste);
    QSignalSpy done(m_window->app().pasteBack(), &history::PasteBack::done);
    const int rows = m_window->rows();

    choose(action);
    QCOMPARE(QApplication::clipboard()->text(), QString("newest one"));
    QTRY_COMPARE(done.count(), events.isEmpty() ? 0 : 1);
    QCOMPARE(m_windows->events, events);
    QCOMPARE(m_window->app().isVisible(), stays);
    QCOMPARE(m_capture->log, QStringList());
    m_window->wait_for_captures();
    QCOMPARE(m_window->rows(), rows); // copy-back is not captured again
}

void TestPasteAfterChoosing::no_to_the_copy_back_question_pastes_nothing()
{
    open();
    m_window->app().toggle_notifications();
    Dialogs::push_answer(QMessageBox::Ok); // notifications on: the box that says so
    QTRY_VERIFY(m_window->app().notificationsEnabled());
    bring_up("shortcut");
    Dialogs::reset();
    m_capture->clear();

    Dialogs::push_answer(QMessageBox::No);
    choose("Enter in the field");
    QCOMPARE(Dialogs::requests().size(), 1);
    QCOMPARE(Dialogs::requests().first().text, QString("Do you want to copy this text to the clipboard?"));
    QCOMPARE(QApplication::clipboard()->text(), QString("before"));
    QVERIFY(m_window->app().isVisible());
    QVERIFY(m_windows->events.isEmpty());

    // Yes to the next: the window the shortcut was pressed in is still the one pasted into.
    QSignalSpy done(m_window->app().pasteBack(), &history::PasteBack::done);
    Dialogs::push_answer(QMessageBox::Yes);
    choose("Enter in the field");
    QCOMPARE(QApplication::clipboard()->text(), QString("newest one"));
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(m_windows->events, (QStringList{"activate 7", "Ctrl+V to 7"}));
    QVERIFY(!m_window->app().isVisible());
    QCOMPARE(m_capture->log, QStringList());
}

QTEST_MAIN(TestPasteAfterChoosing)
#include "test_paste_after_choosing.moc"
