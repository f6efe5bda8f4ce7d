#include "history/desktop/paste_back.h"
#include "history/desktop/user_settings.h"
#include "support/capture.h"
#include "support/fake_paste_target.h"

#include <QSignalSpy>
#include <QTest>

using history::PasteBack;
using history::PasteSettings;
using history::PasteTarget;
using Window = FakePasteTarget::Window;

Q_DECLARE_METATYPE(Window)

class TestPasteBack : public QObject
{
    Q_OBJECT

private slots:
    void paste_data();
    void paste();
    void each_remembered_window_is_pasted_into_once();
    void system_without_paste_says_why();
};

namespace {

constexpr PasteTarget::WindowId kEditor = 7;
constexpr PasteTarget::WindowId kOther = 9;

// The defaults with the terminals of X11 and a list of the user's own.
PasteSettings settings_with(const QString &keys, const QStringList &other_keys_for)
{
    PasteSettings paste;
    paste.other_keys_for = other_keys_for.isEmpty() ? history::default_terminals(platform::Platform::Posix)
                                                    : other_keys_for;
    if (!keys.isEmpty())
        paste.keys = keys;
    return paste;
}

Window window(const QString &window_class, int focus_after = 0, int gone_at = FakePasteTarget::kNever)
{
    Window shown;
    shown.window_class = window_class;
    shown.focus_after = focus_after;
    shown.gone_at = gone_at;
    return shown;
}

} // namespace

void TestPasteBack::paste_data()
{
    QTest::addColumn<Window>("target");
    // The window active when remembered: the target, another one, or none.
    QTest::addColumn<PasteTarget::WindowId>("remembered");
    // The target closes between remembering and pasting.
    QTest::addColumn<bool>("closed_before");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("other_keys_for");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("log");

    const QStringList pasted{"activate 7", "Ctrl+V to 7"};
    const QStringList none;
    const Window editor = window("Gedit");
    QTest::newRow("editor") << editor << kEditor << false << QString() << QStringList() << QString() << pasted << none;
    QTest::newRow("focus after a few looks")
        << window("Gedit", 5) << kEditor << false << QString() << QStringList() << QString() << pasted << none;
    QTest::newRow("terminal") << window("XTerm") << kEditor << false << QString() << QStringList() << QString()
                              << QStringList{"activate 7", "Ctrl+Shift+V to 7"} << none;
    QTest::newRow("listed without case") << window("KITTY") << kEditor << false << QString() << QStringList()
                                         << QString() << QStringList{"activate 7", "Ctrl+Shift+V to 7"} << none;
    QTest::newRow("the user's own list") << window("Emacs") << kEditor << false << QString() << QStringList{"emacs"}
                                         << QString() << QStringList{"activate 7", "Ctrl+Shift+V to 7"} << none;
    QTest::newRow("keys of the settings") << editor << kEditor << false << "Shift+Ins" << QStringList() << QString()
                                          << QStringList{"activate 7", "Shift+Ins to 7"} << none;

    QTest::newRow("nothing active") << editor << PasteTarget::WindowId(0) << false << QString() << QStringList()
                                    << QString() << none
                                    << QStringList{"Nothing pasted: no window was active before the shortcut."};
    QTest::newRow("closed before") << editor << kEditor << true << QString() << QStringList() << QString() << none
                                   << QStringList{"Nothing pasted: the window is gone."};
    QTest::newRow("closed while waiting for the focus")
        << window("Gedit", 10, 3) << kEditor << false << QString() << QStringList() << QString()
        << QStringList{"activate 7"} << QStringList{"Nothing pasted: the window is gone."};
    QTest::newRow("focus never comes") << window("Gedit", FakePasteTarget::kNever) << kEditor << false << QString()
                                       << QStringList() << QString() << QStringList{"activate 7"}
                                       << QStringList{
                                              "Nothing pasted: the window did not take the focus within 500 ms."};
    QTest::newRow("keys refused") << editor << kEditor << false << QString() << QStringList()
                                  << "the X server refused the key events." << QStringList{"activate 7"}
                                  << QStringList{"Nothing pasted: the keys could not be sent (the X server refused the "
                                                 "key events)."};
    QTest::newRow("keys that are no chord")
        << editor << kEditor << false << "Ctrl+V, Ctrl+V" << QStringList() << QString() << none
        << QStringList{"Nothing pasted: the keys could not be sent (\"Ctrl+V, Ctrl+V\" is not one key with Ctrl, Alt, "
                       "Shift or Meta)."};
    QTest::newRow("keys that name no key")
        << editor << kEditor << false << "Ctrl+Nonsense" << QStringList() << QString() << none
        << QStringList{"Nothing pasted: the keys could not be sent (\"Ctrl+Nonsense\" "
                       "is not a key combination)."};
    Window own = editor;
    own.own = true;
    QTest::newRow("one of ours") << own << kEditor << false << QString() << QStringList() << QString() << none
                                 << QStringList{"Nothing pasted: it is one of this program's windows."};
}

void TestPasteBack::paste()
{
    QFETCH(Window, target);
    QFETCH(PasteTarget::WindowId, remembered);
    QFETCH(bool, closed_before);
    QFETCH(QString, keys);
    QFETCH(QStringList, other_keys_for);
    QFETCH(QString, refusal);
    QFETCH(QStringList, events);
    QFETCH(QStringList, log);

    ChannelCapture capture;
    auto fake = std::make_unique<FakePasteTarget>();
    FakePasteTarget &windows = *fake;
    windows.windows[kEditor] = target;
    windows.windows[kOther] = window("Other");
    windows.refusal = refusal;
    PasteBack paste_back(std::move(fake));
    QSignalSpy done(&paste_back, &PasteBack::done);

    windows.active = remembered;
    paste_back.remember();
    // Our window comes up and has the focus from then on, until the target takes it.
    windows.active = kOther;
    if (closed_before)
        windows.windows.erase(kEditor);
    paste_back.paste(settings_with(keys, other_keys_for));

    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(windows.events, events);
    QCOMPARE(capture.log, log);
    QCOMPARE(done.first().at(0).toBool(), log.isEmpty());
    QVERIFY(!paste_back.running());
}

void TestPasteBack::each_remembered_window_is_pasted_into_once()
{
    ChannelCapture capture;
    auto fake = std::make_unique<FakePasteTarget>();
    FakePasteTarget &windows = *fake;
    windows.windows[kEditor] = window("Gedit");
    windows.active = kEditor;
    PasteBack paste_back(std::move(fake));
    QSignalSpy done(&paste_back, &PasteBack::done);

    paste_back.remember();
    QCOMPARE(paste_back.remembered(), kEditor);
    paste_back.paste(settings_with(QString(), {}));
    QTRY_COMPARE(done.count(), 1);
    paste_back.paste(settings_with(QString(), {}));
    QTRY_COMPARE(done.count(), 2);
    QCOMPARE(windows.events, (QStringList{"activate 7", "Ctrl+V to 7"}));
    QCOMPARE(capture.log, QStringList{"Nothing pasted: no window was active before the shortcut."});
}

void TestPasteBack::system_without_paste_says_why()
{
    ChannelCapture capture;
    PasteBack paste_back(std::make_unique<history::UnavailablePasteTarget>("this system has no windows"));
    QSignalSpy done(&paste_back, &PasteBack::done);
    paste_back.remember();
    paste_back.paste(settings_with(QString(), {}));
    QCOMPARE(done.count(), 1);
    QCOMPARE(capture.log, QStringList{"Nothing pasted: this system has no windows."});
}

QTEST_GUILESS_MAIN(TestPasteBack)
#include "test_paste_back.moc"
