#include "common/dialogs.h"
#include "history/desktop/global_shortcut.h"
#include "history/desktop/shortcut_settings.h"
#include "history/desktop/user_settings.h"
#include "history/window/app.h"
#include "history/window/settings_window.h"
#include "hub/hub_database.h"
#include "support/capture.h"
#include "support/history_window.h"
#include "support/scripted_dialogs.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include <SQLiteCpp/Database.h>

#include <memory>

namespace {

const QString kStateLabel = QStringLiteral("shortcut_state");

// The system-wide shortcut as the settings window meets it: chords listed in `taken` are held by
// another program. As on X11, a registration that fails holds no chord afterwards, not even the
// one held before.
class FakeShortcut : public history::GlobalShortcut
{
public:
    bool register_shortcut(const QKeySequence &sequence, QString *error) override
    {
        registered = QKeySequence();
        const QString text = sequence.toString(QKeySequence::PortableText);
        if (taken.contains(text)) {
            *error = QStringLiteral("\"%1\" is already taken by another program.").arg(text);
            return false;
        }
        registered = sequence;
        return true;
    }
    void unregister() override { registered = QKeySequence(); }
    // The user presses the chord: only a registered one reaches the program.
    void press()
    {
        if (!registered.isEmpty())
            emit activated();
    }

    QStringList taken;
    QKeySequence registered;
};

} // namespace

class TestSettingsWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opens_from_the_tray_and_ctrl_comma_without_blocking();
    void start_names_the_shortcut_data();
    void start_names_the_shortcut();
    void taken_chord_is_refused_and_the_old_one_stays();
    void free_chord_is_registered_written_and_named_and_can_be_turned_off();
    void paste_settings_read_by_hand_and_written();
    void window_remembered_at_the_next_start_data();
    void window_remembered_at_the_next_start();
    void remembered_theme_data();
    void remembered_theme();
    void remembered_position_off_every_screen_is_brought_back();
    void brought_up_near_the_pointer_data();
    void brought_up_near_the_pointer();

private:
    // The settings file of this test, and a fresh reader of it (what the next start reads).
    QSettings &settings() { return *m_settings; }
    std::unique_ptr<QSettings> reread() const
    {
        return std::make_unique<QSettings>(m_window->path("Snippora.conf"), QSettings::IniFormat);
    }
    // The window with the settings file and `shortcut` registered as the file says.
    void start(FakeShortcut *shortcut);
    // Opens the settings window through the tray's item.
    history::SettingsWindow *open_settings();
    void seed_themes();
    template <typename T>
    T *field(const QString &name)
    {
        return (*m_window)->settingsWindow()->findChild<T *>(name);
    }

    std::unique_ptr<ChannelCapture> m_capture;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<HistoryWindow> m_window;
    std::unique_ptr<QSettings> m_settings;
};

void TestSettingsWindow::init()
{
    m_capture = std::make_unique<ChannelCapture>();
    m_dialogs = std::make_unique<ScriptedDialogs>();
    m_window = std::make_unique<HistoryWindow>();
    // The sizes and places below are the window's, whatever fonts the machine has.
    m_window->allow_any_size();
    m_settings = std::make_unique<QSettings>(m_window->path("Snippora.conf"), QSettings::IniFormat);
}

void TestSettingsWindow::cleanup()
{
    m_window.reset(); // before the settings file it uses
    m_settings.reset();
    m_dialogs.reset();
    m_capture.reset();
}

void TestSettingsWindow::start(FakeShortcut *shortcut)
{
    (*m_window)->use_settings(m_settings.get());
    (*m_window)->use_global_shortcut(shortcut, history::show_shortcut_setting(settings()));
}

history::SettingsWindow *TestSettingsWindow::open_settings()
{
    for (QAction *action : (*m_window)->trayMenu()->actions()) {
        if (action->text() == QStringLiteral("Settings…"))
            action->trigger();
    }
    return (*m_window)->settingsWindow();
}

void TestSettingsWindow::seed_themes()
{
    const QString hub = m_window->path("hub/MasterDB.db");
    QVERIFY(hub::ensure_db_directory_exists(m_window->path("hub"), nullptr));
    QVERIFY(hub::create_tables(hub, nullptr));
    SQLite::Database db(hub.toStdString(), SQLite::OPEN_READWRITE);
    db.exec("INSERT INTO themes VALUES "
            "('1', '5', 'beta', 'QListWidget { color: rgb(1, 2, 3); }', 1), "
            "('2', '5', 'Alpha', 'QMainWindow { background: rgb(10, 20, 30); }', 1), "
            "('4', '5', 'Retired', 'QWidget { color: red; }', 0)");
    m_window->reopen(); // the theme box is filled at the start
}

void TestSettingsWindow::opens_from_the_tray_and_ctrl_comma_without_blocking()
{
    FakeShortcut shortcut;
    start(&shortcut);
    m_capture->clear();
    (*m_window)->show();
    QVERIFY(QTest::qWaitForWindowActive(&m_window->app()));
    QCOMPARE((*m_window)->settingsWindow(), nullptr);
    QTest::keyClick((*m_window)->searchField(), Qt::Key_Comma, Qt::ControlModifier);
    history::SettingsWindow *opened = (*m_window)->settingsWindow();
    QVERIFY(opened);
    QVERIFY(QTest::qWaitForWindowExposed(opened));
    QVERIFY(!opened->isModal());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    opened->close();
    (*m_window)->hide();

    QCOMPARE(open_settings(), opened); // the same window again
    QVERIFY(opened->isVisible());
    QVERIFY(!(*m_window)->isVisible()); // opened from the tray, the history stays away
    QVERIFY(m_capture->log.isEmpty());
    QVERIFY(m_capture->out.isEmpty());
}

void TestSettingsWindow::start_names_the_shortcut_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<QString>("placeholder");
    QTest::addColumn<QString>("state");

    QTest::newRow("in force") << "Ctrl+Alt+V" << QStringList()
                              << QString::fromUtf8("NORLAK:Snippora — Ctrl+Alt+V brings up the history")
                              << "Search history (Ctrl+F; Ctrl+Alt+V from anywhere)"
                              << "Ctrl+Alt+V brings up the history.";
    QTest::newRow("turned off") << "" << QStringList()
                                << QString::fromUtf8("NORLAK:Snippora — no shortcut: set one in Settings…")
                                << QString::fromUtf8(
                                       "Search history (Ctrl+F; no shortcut from anywhere: set one in Settings…)")
                                << "No shortcut.";
    QTest::newRow("taken") << "Ctrl+Alt+V" << QStringList{"Ctrl+Alt+V"}
                           << QString::fromUtf8("NORLAK:Snippora — \"Ctrl+Alt+V\" is already taken by another program.")
                           << QString::fromUtf8("Search history (Ctrl+F; Ctrl+Alt+V is not available: see Settings…)")
                           << "Ctrl+Alt+V is not available: \"Ctrl+Alt+V\" is already taken by another program.";
}

void TestSettingsWindow::start_names_the_shortcut()
{
    QFETCH(QString, setting);
    QFETCH(QStringList, taken);
    QFETCH(QString, tooltip);
    QFETCH(QString, placeholder);
    QFETCH(QString, state);

    settings().setValue(history::kShowShortcutKey, setting);
    FakeShortcut shortcut;
    shortcut.taken = taken;
    start(&shortcut);
    QCOMPARE((*m_window)->trayIcon()->toolTip(), tooltip);
    QCOMPARE((*m_window)->searchField()->placeholderText(), placeholder);
    QVERIFY(open_settings());
    QCOMPARE(field<QLabel>(kStateLabel)->text(), state);
    QCOMPARE(field<QLineEdit>("shortcut_edit")->text(), setting);
}

void TestSettingsWindow::taken_chord_is_refused_and_the_old_one_stays()
{
    settings().setValue(history::kShowShortcutKey, "Ctrl+Alt+V");
    FakeShortcut shortcut;
    shortcut.taken = QStringList{"Ctrl+Shift+K"};
    start(&shortcut);
    QVERIFY(open_settings());
    const QString tooltip = (*m_window)->trayIcon()->toolTip();
    m_capture->clear();

    QTest::keyClick(field<QLineEdit>("shortcut_edit"), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(field<QLabel>(kStateLabel)->text(),
             QString("Ctrl+Shift+K cannot be used: \"Ctrl+Shift+K\" is already taken by another program. "
                     "Ctrl+Alt+V stays in force."));
    QCOMPARE(field<QLineEdit>("shortcut_edit")->text(), QString("Ctrl+Alt+V"));
    QCOMPARE(shortcut.registered, QKeySequence("Ctrl+Alt+V")); // held again
    QCOMPARE(history::show_shortcut_setting(*reread()), QString("Ctrl+Alt+V"));
    QCOMPARE((*m_window)->trayIcon()->toolTip(), tooltip);
    QCOMPARE(m_capture->log,
             QStringList{"Global shortcut \"Ctrl+Shift+K\" is not available: \"Ctrl+Shift+K\" is "
                         "already taken by another program."});

    shortcut.press(); // the old chord still brings up the history
    QVERIFY(QTest::qWaitForWindowActive(&m_window->app()));
}

void TestSettingsWindow::free_chord_is_registered_written_and_named_and_can_be_turned_off()
{
    // At the start the file's chord was taken: nothing is in force until another is chosen.
    settings().setValue(history::kShowShortcutKey, "Ctrl+Alt+V");
    FakeShortcut shortcut;
    shortcut.taken = QStringList{"Ctrl+Alt+V"};
    start(&shortcut);
    QVERIFY(open_settings());
    m_capture->clear();

    QTest::keyClick(field<QLineEdit>("shortcut_edit"), Qt::Key_B, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(shortcut.registered, QKeySequence("Ctrl+Alt+B"));
    QCOMPARE(history::show_shortcut_setting(*reread()), QString("Ctrl+Alt+B"));
    QCOMPARE(field<QLabel>(kStateLabel)->text(), QString("Ctrl+Alt+B brings up the history."));
    QCOMPARE((*m_window)->trayIcon()->toolTip(),
             QString::fromUtf8("NORLAK:Snippora — Ctrl+Alt+B brings up the history"));
    QCOMPARE((*m_window)->searchField()->placeholderText(),
             QString("Search history (Ctrl+F; Ctrl+Alt+B from anywhere)"));
    QCOMPARE(m_capture->log, QStringList{"Global shortcut is now \"Ctrl+Alt+B\"."});
    shortcut.press();
    QVERIFY(QTest::qWaitForWindowActive(&m_window->app()));
    shortcut.press(); // active: away again
    QTRY_VERIFY(!(*m_window)->isVisible());

    m_capture->clear();
    field<QPushButton>("shortcut_off")->click();
    QVERIFY(shortcut.registered.isEmpty());
    QCOMPARE(history::show_shortcut_setting(*reread()), QString()); // empty: off, as written by hand
    QCOMPARE(field<QLabel>(kStateLabel)->text(), QString("No shortcut."));
    QCOMPARE(field<QLineEdit>("shortcut_edit")->text(), QString());
    QVERIFY(!field<QPushButton>("shortcut_off")->isEnabled());
    QCOMPARE((*m_window)->trayIcon()->toolTip(),
             QString::fromUtf8("NORLAK:Snippora — no shortcut: set one in Settings…"));
    QCOMPARE(m_capture->log, QStringList{"Global shortcut turned off."});

    // Refused while off: nothing is in force, nothing is written.
    shortcut.taken = QStringList{"Ctrl+Alt+V"};
    QTest::keyClick(field<QLineEdit>("shortcut_edit"), Qt::Key_V, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(field<QLabel>(kStateLabel)->text(),
             QString("Ctrl+Alt+V cannot be used: \"Ctrl+Alt+V\" is already taken by another program."));
    QVERIFY(shortcut.registered.isEmpty());
    QCOMPARE(history::show_shortcut_setting(*reread()), QString());

    // Modifier keys alone are no chord yet; the key completes it.
    QTest::keyClick(field<QLineEdit>("shortcut_edit"), Qt::Key_Control, Qt::ControlModifier);
    QCOMPARE(history::show_shortcut_setting(*reread()), QString());
    QTest::keyClick(field<QLineEdit>("shortcut_edit"), Qt::Key_F9);
    QCOMPARE(shortcut.registered, QKeySequence("F9"));
    QCOMPARE(history::show_shortcut_setting(*reread()), QString("F9"));
}

void TestSettingsWindow::paste_settings_read_by_hand_and_written()
{
    // As a person would write it in the file: a list without quotes, the keys of another paste.
    settings().setValue(history::kPasteKeysKey, "Shift+Ins");
    settings().setValue(history::kPasteOtherKeysForKey, QStringList{"XTerm", "kitty"});
    settings().sync();
    FakeShortcut shortcut;
    start(&shortcut);
    QVERIFY(open_settings());
    auto *after_choosing = field<QCheckBox>("paste_after_choosing");
    QVERIFY(after_choosing->isChecked()); // absent: on
    QCOMPARE(field<QLineEdit>("paste_keys")->text(), QString("Shift+Ins"));
    QCOMPARE(field<QLineEdit>("paste_other_keys")->text(), QString("Ctrl+Shift+V"));
    QCOMPARE(field<QPlainTextEdit>("paste_other_keys_for")->toPlainText(), QString("XTerm\nkitty"));

    after_choosing->click();
    QTest::keyClick(field<QLineEdit>("paste_keys"), Qt::Key_V, Qt::AltModifier);
    QTest::keyClick(field<QLineEdit>("paste_other_keys"), Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier);
    field<QPlainTextEdit>("paste_other_keys_for")->setPlainText("XTerm\n  foot \n\nmintty.exe");

    const history::PasteSettings written = history::read_paste_settings(*reread());
    QCOMPARE(written.after_choosing, false);
    QCOMPARE(written.keys, QString("Alt+V"));
    QCOMPARE(written.other_keys, QString("Ctrl+Shift+X"));
    QCOMPARE(written.other_keys_for, QStringList({"XTerm", "foot", "mintty.exe"}));
    QVERIFY(!reread()->contains(history::kShowShortcutKey)); // the shortcut was not touched

    // The remember box writes its key, and nothing else of the window.
    auto *remember = field<QCheckBox>("remember_window");
    QVERIFY(!remember->isChecked());
    remember->click();
    QCOMPARE(history::read_window_settings(*reread()).remember, true);
    QVERIFY(history::read_window_settings(*reread()).geometry.isEmpty());
    remember->click();
    QCOMPARE(history::read_window_settings(*reread()).remember, false);
}

void TestSettingsWindow::window_remembered_at_the_next_start_data()
{
    QTest::addColumn<bool>("remember");
    QTest::newRow("remembered") << true;
    QTest::newRow("not remembered") << false;
}

void TestSettingsWindow::window_remembered_at_the_next_start()
{
    QFETCH(bool, remember);
    seed_themes();
    FakeShortcut shortcut;
    start(&shortcut);
    if (remember) {
        QVERIFY(open_settings());
        field<QCheckBox>("remember_window")->click();
        (*m_window)->settingsWindow()->close();
    }
    history::App &first = m_window->app();
    first.show();
    QVERIFY(QTest::qWaitForWindowExposed(&first));
    first.resize(700, 380);
    first.move(30, 40);
    QTRY_COMPARE(first.frameGeometry().topLeft(), QPoint(30, 40));
    const QSize size = first.size();
    QVERIFY(size != QSize(800, 600));
    first.findChild<QPushButton *>("button_view_mode")->click();
    first.wait_for_load();
    auto *themes = first.findChild<QComboBox *>("theme_dropdown");
    themes->setCurrentIndex(themes->findText("beta"));
    const QByteArray geometry = first.saveGeometry();
    first.close(); // to the tray: the window as it was is written now
    QVERIFY(!first.isVisible() || first.isMinimized());

    history::WindowSettings written = history::read_window_settings(*reread());
    if (remember) {
        QCOMPARE(written.view, QString("short"));
        QCOMPARE(written.theme, QString("beta"));
        QCOMPARE(written.geometry, geometry);
    } else {
        QVERIFY(written.geometry.isEmpty());
        // Left in the file by an earlier run with the setting on: still not used.
        written.geometry = geometry;
        written.view = "short";
        written.theme = "beta";
        history::write_window_settings(*reread(), written);
    }

    m_window->reopen();
    history::App &next = m_window->app();
    m_capture->clear();
    next.use_settings(m_settings.get());
    next.wait_for_load();
    if (remember) {
        QCOMPARE(next.size(), size);
        QCOMPARE(next.viewMode(), QString("short"));
        QCOMPARE(next.styleSheet(), QString("QListWidget { color: rgb(1, 2, 3); }"));
        QVERIFY(m_capture->log.contains("beta theme applied."));
        QCOMPARE(next.findChild<QComboBox *>("theme_dropdown")->currentText(), QString("beta"));
        next.show();
        QVERIFY(QTest::qWaitForWindowExposed(&next));
        QTRY_COMPARE(next.frameGeometry().topLeft(), QPoint(30, 40));
    } else {
        // As every start without the setting: nothing read, applied or written to the log.
        QCOMPARE(next.size(), QSize(800, 600));
        QCOMPARE(next.pos(), QPoint(0, 0));
        QCOMPARE(next.viewMode(), QString("long"));
        QCOMPARE(next.styleSheet(), QString());
        QCOMPARE(m_capture->log, QStringList());
    }
}

void TestSettingsWindow::remembered_theme_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("style_sheet");
    QTest::addColumn<QStringList>("log");

    // The box shows its first theme at the start without applying it: chosen, it is applied.
    QTest::newRow("the box's first") << "Alpha"
                                     << "QMainWindow { background: rgb(10, 20, 30); }"
                                     << QStringList{"Alpha theme applied."};
    QTest::newRow("another") << "beta"
                             << "QListWidget { color: rgb(1, 2, 3); }" << QStringList{"beta theme applied."};
    QTest::newRow("not offered any more") << "Retired"
                                          << "" << QStringList();
    QTest::newRow("none chosen") << ""
                                 << "" << QStringList();
}

void TestSettingsWindow::remembered_theme()
{
    QFETCH(QString, theme);
    QFETCH(QString, style_sheet);
    QFETCH(QStringList, log);
    seed_themes();
    history::WindowSettings window;
    window.remember = true;
    window.theme = theme;
    history::write_window_settings(settings(), window);
    m_capture->clear();
    (*m_window)->use_settings(m_settings.get());
    QCOMPARE((*m_window)->styleSheet(), style_sheet);
    QCOMPARE(m_capture->log, log);
    QCOMPARE((*m_window)->viewMode(), QString("long")); // no view written: as it is
}

void TestSettingsWindow::remembered_position_off_every_screen_is_brought_back()
{
    history::App &first = m_window->app();
    first.show();
    QVERIFY(QTest::qWaitForWindowExposed(&first));
    first.resize(700, 300);
    first.move(5000, 4000); // on a screen that is not there any more
    QTRY_COMPARE(first.pos(), QPoint(5000, 4000));
    const QSize first_size = first.size();
    history::WindowSettings window;
    window.remember = true;
    window.geometry = first.saveGeometry();
    history::write_window_settings(settings(), window);

    m_window->reopen();
    (*m_window)->use_settings(m_settings.get());
    (*m_window)->show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_window->app()));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QTRY_VERIFY(available.contains((*m_window)->frameGeometry()));
    QCOMPARE((*m_window)->size(), first_size);
}

void TestSettingsWindow::brought_up_near_the_pointer_data()
{
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QPoint>("frame_position");

    // The screen is 800×600; the window 640×300 inside a frame of 2 pixels (the offscreen
    // platform's).
    QTest::newRow("room around") << QPoint(100, 50) << QPoint(100, 50);
    QTest::newRow("bottom-right corner") << QPoint(799, 599) << QPoint(156, 296);
    QTest::newRow("right edge") << QPoint(799, 10) << QPoint(156, 10);
    QTest::newRow("off the screen, below left") << QPoint(-100, 700) << QPoint(0, 296);
}

void TestSettingsWindow::brought_up_near_the_pointer()
{
    QFETCH(QPoint, pointer);
    QFETCH(QPoint, frame_position);
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 600));
    history::App &app = m_window->app();
    app.show(); // framed once, then away in the tray
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    app.resize(640, 300);
    app.hide();
    QCOMPARE(app.frameGeometry().size(), QSize(644, 304));
    QCursor::setPos(pointer);
    QCOMPARE(QCursor::pos(), pointer);

    app.show_on_request();
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    QTRY_COMPARE(app.frameGeometry(), QRect(frame_position, QSize(644, 304)));

    // From the tray it comes back where it was.
    app.hide();
    QCursor::setPos(QPoint(20, 20));
    app.trayMenu()->actions().at(0)->trigger(); // Open
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    QCOMPARE(app.frameGeometry().topLeft(), frame_position);
}

QTEST_MAIN(TestSettingsWindow)
#include "test_settings_window.moc"
