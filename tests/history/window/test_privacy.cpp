#include "common/dialogs.h"
#include "history/desktop/capture_pause.h"
#include "history/desktop/clipboard_owner.h"
#include "history/desktop/user_settings.h"
#include "history/list/history_model.h"
#include "history/window/app.h"
#include "history/window/pause_tray.h"
#include "history/window/settings_window.h"
#include "history/window/show_shortcut.h"
#include "history/window/tray.h"
#include "support/capture.h"
#include "support/history_window.h"
#include "support/scripted_dialogs.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTest>

#include <memory>

namespace {

// The clipboard's owner as the test names it; `asked` counts the questions.
struct OwnerScript {
    QStringList names;
    int asked = 0;
};

class FakeClipboardOwner : public history::ClipboardOwner
{
public:
    explicit FakeClipboardOwner(OwnerScript *script)
        : m_script(script)
    {}
    QStringList names() override
    {
        ++m_script->asked;
        return m_script->names;
    }

private:
    OwnerScript *m_script;
};

QAction *item(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// The tray menu's items as a person sees them, submenus with their items.
QStringList visible_items(QMenu *menu)
{
    QStringList items;
    for (QAction *action : menu->actions()) {
        if (!action->isVisible())
            continue;
        if (action->menu())
            items << action->text() + " > " + visible_items(action->menu()).join(" | ");
        else
            items << action->text();
    }
    return items;
}

const QStringList kCapturingMenu = {
    "Open",           "Donate",    "Pause capturing > For this session | For 1 hour | Until I resume",
    "Clear history…", "Settings…", "Exit"};
const QStringList kPausedMenu = {"Open", "Donate", "Resume capturing", "Clear history…", "Settings…", "Exit"};

} // namespace

class TestPrivacy : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void tray_pauses_and_resumes_data();
    void tray_pauses_and_resumes();
    void tray_icon_greyed_while_paused();
    void settings_window_pauses_and_lists_programs();
    void left_out_programs_data();
    void left_out_programs();
    void copy_back_is_still_recognised();

private:
    void start();
    void copy(const QString &text) { QApplication::clipboard()->setText(text); }
    QSettings &settings() { return *m_settings; }

    std::unique_ptr<ChannelCapture> m_capture;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<HistoryWindow> m_window;
    std::unique_ptr<QSettings> m_settings;
    OwnerScript m_owner;
};

void TestPrivacy::init()
{
    m_capture = std::make_unique<ChannelCapture>();
    m_dialogs = std::make_unique<ScriptedDialogs>();
    m_window = std::make_unique<HistoryWindow>(QStringList{"stored"});
    m_settings = std::make_unique<QSettings>(m_window->path("Snippora.conf"), QSettings::IniFormat);
    m_owner = OwnerScript();
}

void TestPrivacy::cleanup()
{
    m_window.reset(); // before the settings file it uses
    m_settings.reset();
    m_dialogs.reset();
    m_capture.reset();
}

void TestPrivacy::start()
{
    m_capture->clear();
    (*m_window)->use_settings(m_settings.get());
    (*m_window)->use_clipboard_owner(std::make_unique<FakeClipboardOwner>(&m_owner));
}

void TestPrivacy::tray_pauses_and_resumes_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<bool>("survives_restart");

    QTest::newRow("this session") << "For this session"
                                  << "Capturing paused."
                                  << "NORLAK:Snippora · capturing paused" << false;
    QTest::newRow("an hour") << "For 1 hour"
                             << "Capturing paused for 1 hour."
                             << "NORLAK:Snippora · capturing paused until %until" << true;
    QTest::newRow("until resumed") << "Until I resume"
                                   << "Capturing paused until resumed."
                                   << "NORLAK:Snippora · capturing paused until you resume it" << true;
}

void TestPrivacy::tray_pauses_and_resumes()
{
    QFETCH(QString, choice);
    QFETCH(QString, record);
    QFETCH(QString, tooltip);
    QFETCH(bool, survives_restart);

    start();
    QCOMPARE(visible_items((*m_window)->trayMenu()), kCapturingMenu);
    QCOMPARE((*m_window)->trayIcon()->toolTip(), QString());
    auto *pause_menu = (*m_window)->trayMenu()->findChild<QMenu *>("pause_menu");
    QVERIFY(pause_menu);
    item(pause_menu, choice)->trigger();
    QCOMPARE(visible_items((*m_window)->trayMenu()), kPausedMenu);
    const QDateTime until = (*m_window)->capturePause()->until();
    QCOMPARE(until.isValid(), choice == "For 1 hour");
    QCOMPARE((*m_window)->trayIcon()->toolTip(),
             QString(tooltip).replace("%until", until.toLocalTime().toString("HH:mm")));

    copy("while paused");
    copy("again while paused");
    m_window->wait_for_writes();
    QCOMPARE(m_window->entries(), QStringList({"stored"}));
    QCOMPARE(m_capture->log, QStringList({record}));

    // The next start: a pause for this session only is over; the others go on.
    m_window->reopen();
    start();
    QCOMPARE(visible_items((*m_window)->trayMenu()), survives_restart ? kPausedMenu : kCapturingMenu);
    QCOMPARE((*m_window)->capturePause()->until(), until);
    copy("after the restart");
    m_window->wait_for_writes();
    QCOMPARE(m_window->entries(),
             survives_restart ? QStringList({"stored"}) : QStringList({"stored", "after the restart"}));
    if (!survives_restart) {
        QCOMPARE(m_capture->log, QStringList({"Text saved to database."}));
        return;
    }
    const QString when = until.isValid() ? until.toUTC().toString(Qt::ISODate) : QString("resumed");
    QCOMPARE(m_capture->log, QStringList({"Capturing paused until " + when + ", as the last run left it."}));
    m_capture->clear();

    item((*m_window)->trayMenu(), "Resume capturing")->trigger();
    QCOMPARE(visible_items((*m_window)->trayMenu()), kCapturingMenu);
    QCOMPARE((*m_window)->trayIcon()->toolTip(), QString());
    copy("resumed");
    m_window->wait_for_writes();
    QCOMPARE(m_window->entries(), QStringList({"stored", "resumed"}));
    QCOMPARE(m_capture->log, QStringList({"Capturing resumed.", "Text saved to database."}));

    // Resumed is resumed over restarts too.
    m_window->reopen();
    start();
    copy("next run");
    m_window->wait_for_writes();
    QCOMPARE(m_window->entries(), QStringList({"stored", "resumed", "next run"}));
}

void TestPrivacy::tray_icon_greyed_while_paused()
{
    QPixmap red(16, 16);
    red.fill(Qt::red);
    const QIcon icon(red);
    QObject owner;
    auto *tray = new history::Tray(icon, &owner);
    QAction *settings_item = tray->menu()->addAction("Settings…");
    auto *shortcut = new history::ShowShortcut(&owner);
    auto *pause = new history::CapturePause(&QDateTime::currentDateTimeUtc, &owner);
    history::PauseTray pause_tray(tray, pause, shortcut, settings_item, &owner);

    const auto image = [tray] { return tray->icon()->icon().pixmap(16).toImage(); };
    QCOMPARE(image(), red.toImage());
    pause->pause();
    QCOMPARE(image(), icon.pixmap(16, QIcon::Disabled).toImage());
    QVERIFY(image() != red.toImage());
    pause->resume();
    QCOMPARE(image(), red.toImage());
}

void TestPrivacy::settings_window_pauses_and_lists_programs()
{
    settings().setValue(history::kLeftOutProgramsKey, QStringList({"keepassxc", "KeePass.exe"}));
    start();
    item((*m_window)->trayMenu(), "Settings…")->trigger();
    history::SettingsWindow *window = (*m_window)->settingsWindow();
    QVERIFY(window);
    auto *state = window->findChild<QLabel *>("pause_state");
    const auto button = [window](const char *name) { return window->findChild<QPushButton *>(name); };
    const auto shown_buttons = [&] {
        QStringList shown;
        for (const char *name : {"pause_session", "pause_hour", "pause_until_resumed", "resume_capturing"}) {
            if (!button(name)->isHidden())
                shown << button(name)->text();
        }
        return shown;
    };
    QCOMPARE(state->text(), QString("Copies are captured."));
    QCOMPARE(shown_buttons(), QStringList({"Pause Capturing", "Pause for 1 Hour", "Pause Until I Resume"}));
    auto *programs = window->findChild<QPlainTextEdit *>("left_out_programs");
    QCOMPARE(programs->toPlainText(), QString("keepassxc\nKeePass.exe"));

    button("pause_hour")->click();
    QCOMPARE((*m_window)->capturePause()->state(), history::CapturePause::State::PausedForAnHour);
    QCOMPARE(state->text(),
             "Capturing is paused until " + (*m_window)->capturePause()->until().toLocalTime().toString("HH:mm") + ".");
    QCOMPARE(shown_buttons(), QStringList({"Resume Capturing"}));
    QCOMPARE(visible_items((*m_window)->trayMenu()), kPausedMenu);
    // The tray's Resume shows in the window too.
    item((*m_window)->trayMenu(), "Resume capturing")->trigger();
    QCOMPARE(state->text(), QString("Copies are captured."));
    button("pause_until_resumed")->click();
    QCOMPARE(state->text(), QString("Capturing is paused until you resume it."));
    button("resume_capturing")->click();
    button("pause_session")->click();
    QCOMPARE(state->text(), QString("Capturing is paused until you resume it or the program ends."));
    QCOMPARE(m_capture->log,
             QStringList({"Capturing paused for 1 hour.", "Capturing resumed.", "Capturing paused until resumed.",
                          "Capturing resumed.", "Capturing paused."}));

    programs->setPlainText("  keepassxc \n\nBitwarden\n");
    const QSettings reread(m_window->path("Snippora.conf"), QSettings::IniFormat);
    QCOMPARE(history::read_left_out_programs(reread), QStringList({"keepassxc", "Bitwarden"}));
}

void TestPrivacy::left_out_programs_data()
{
    QTest::addColumn<QStringList>("left_out");
    QTest::addColumn<QStringList>("owner");
    QTest::addColumn<QString>("record"); // empty: the copy is kept

    const QStringList listed = {"keepassxc", "KeePass.exe"};
    QTest::newRow("listed program") << listed << QStringList{"keepassxc", "KeePassXC"}
                                    << "Clipboard content from left-out program keepassxc was not saved.";
    QTest::newRow("other case") << listed << QStringList{"keepass.exe"}
                                << "Clipboard content from left-out program keepass.exe was not saved.";
    QTest::newRow("listed by window class") << QStringList{"Secrets"} << QStringList{"python3", "secrets", "Secrets"}
                                            << "Clipboard content from left-out program secrets was not saved.";
    QTest::newRow("not listed") << listed << QStringList{"gedit", "Gedit"} << QString();
    QTest::newRow("part of a name") << listed << QStringList{"keepassxc-proxy"} << QString();
    QTest::newRow("owner unknown") << listed << QStringList() << QString();
    QTest::newRow("nothing left out") << QStringList() << QStringList{"keepassxc"} << QString();
}

void TestPrivacy::left_out_programs()
{
    QFETCH(QStringList, left_out);
    QFETCH(QStringList, owner);
    QFETCH(QString, record);

    if (!left_out.isEmpty())
        history::write_left_out_programs(settings(), left_out);
    start();
    m_owner.names = owner;
    copy("from the owner");
    m_window->wait_for_writes();
    if (record.isEmpty()) {
        QCOMPARE(m_window->entries(), QStringList({"stored", "from the owner"}));
        QCOMPARE(m_capture->log, QStringList({"Text saved to database."}));
    } else {
        QCOMPARE(m_window->entries(), QStringList({"stored"}));
        QCOMPARE(m_capture->log, QStringList({record}));
    }
    // With nothing left out, the system is not asked who copied.
    QCOMPARE(m_owner.asked, left_out.isEmpty() ? 0 : 1);
}

void TestPrivacy::copy_back_is_still_recognised()
{
    history::write_left_out_programs(settings(), {"keepassxc"});
    start();
    // Copy-back's own write while a left-out program is named as the owner (on X11 the owner
    // is this program then): known by its mark first, neither kept again nor recorded.
    m_owner.names = QStringList{"keepassxc"};
    (*m_window)->item_double_clicked((*m_window)->entries()->index(0));
    m_window->wait_for_writes();
    QCOMPARE(m_window->entries(), QStringList({"stored"}));
    QVERIFY(m_capture->log.filter("left-out").isEmpty());

    // The next copy of the same text by that program is left out as any other.
    copy("stored");
    m_window->wait_for_writes();
    QCOMPARE(m_window->entries(), QStringList({"stored"}));
    QCOMPARE(m_capture->log.filter("left-out"),
             QStringList({"Clipboard content from left-out program keepassxc was not saved."}));
}

QTEST_MAIN(TestPrivacy)
#include "test_privacy.moc"
