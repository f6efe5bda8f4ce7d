#include "history/desktop/global_shortcut.h"
#include "history/desktop/shortcut_keys.h"
#include "history/desktop/shortcut_settings.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// X11's own key names check the map against the protocol's header, where the build has it.
#if __has_include(<X11/keysym.h>)
#include <X11/keysym.h>
#define SNIPPORA_HAVE_X11_KEYSYMS 1
#endif

using history::WindowsHotKey;
using history::X11Key;
namespace windows_mod = history::windows_mod;

// Virtual-key codes as the Win32 documentation lists them.
enum : unsigned {
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0d,
    VK_PAUSE = 0x13,
    VK_ESCAPE = 0x1b,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_SNAPSHOT = 0x2c,
    VK_INSERT = 0x2d,
    VK_DELETE = 0x2e,
    VK_APPS = 0x5d,
    VK_F1 = 0x70,
    VK_F12 = 0x7b,
    VK_F24 = 0x87,
    VK_OEM_COMMA = 0xbc,
    VK_OEM_MINUS = 0xbd,
    VK_OEM_PERIOD = 0xbe,
};

class TestShortcutKeys : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void x11_keys_data();
    void x11_keys();
    void windows_hot_keys_data();
    void windows_hot_keys();
    void rejected_chords_data();
    void rejected_chords();
    void keys_to_send_data();
    void keys_to_send();
    void settings_file_data();
    void settings_file();
    void settings_written_by_qsettings_read_back();
    void platform_without_global_shortcuts_says_why();
    void windows_hot_key_is_taken_once();
};

namespace {

QKeySequence sequence_of(const QString &text)
{
    return QKeySequence::fromString(text, QKeySequence::PortableText);
}

constexpr std::uint16_t kShift = 0x01, kControl = 0x04, kMod1 = 0x08, kMod4 = 0x40;

} // namespace

void TestShortcutKeys::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("expected");

    QTest::newRow("portable text") << "Ctrl+Alt+V" << true << "Ctrl+Alt+V";
    QTest::newRow("lower case") << "ctrl+alt+v" << true << "Ctrl+Alt+V";
    QTest::newRow("blanks around") << "  Ctrl+Shift+F9 " << true << "Ctrl+Shift+F9";
    QTest::newRow("comma key") << "Ctrl+," << true << "Ctrl+,";
    // Parsing leaves the one-chord rule to the registration, which says why.
    QTest::newRow("two chords") << "Ctrl+K, Ctrl+C" << true << "Ctrl+K, Ctrl+C";
    QTest::newRow("unknown key name") << "Ctrl+Foo" << false << "";
    QTest::newRow("modifier without key") << "Ctrl+" << false << "";
    QTest::newRow("two keys in one chord") << "Ctrl+Alt+V+B" << false << "";
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("blank") << "   " << false << "";
}

void TestShortcutKeys::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, expected);

    QKeySequence sequence(Qt::Key_Q); // must stay untouched on failure
    QString error;
    QCOMPARE(history::parse_shortcut(text, &sequence, &error), ok);
    if (ok) {
        QCOMPARE(sequence.toString(QKeySequence::PortableText), expected);
        QVERIFY(error.isEmpty());
    } else {
        QCOMPARE(sequence, QKeySequence(Qt::Key_Q));
        QCOMPARE(error, QString("\"%1\" is not a key combination.").arg(text.trimmed()));
    }
}

void TestShortcutKeys::x11_keys_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("keysym");
    QTest::addColumn<uint>("modifiers");

#if !defined(SNIPPORA_HAVE_X11_KEYSYMS)
    QSKIP("X11's key names header (X11/keysym.h) is not part of this build's system");
#else
    QTest::newRow("letter, lower-case keysym") << "Ctrl+Alt+V" << uint(XK_v) << uint(kControl | kMod1);
    QTest::newRow("meta is mod4, shift") << "Meta+Shift+A" << uint(XK_a) << uint(kMod4 | kShift);
    QTest::newRow("digit") << "Ctrl+Alt+5" << uint(XK_5) << uint(kControl | kMod1);
    QTest::newRow("F1 alone") << "F1" << uint(XK_F1) << 0u;
    QTest::newRow("F24 with shift alone") << "Shift+F24" << uint(XK_F24) << uint(kShift);
    QTest::newRow("F12") << "Ctrl+F12" << uint(XK_F12) << uint(kControl);
    QTest::newRow("space") << "Ctrl+Alt+Space" << uint(XK_space) << uint(kControl | kMod1);
    QTest::newRow("insert") << "Ctrl+Alt+Ins" << uint(XK_Insert) << uint(kControl | kMod1);
    QTest::newRow("delete") << "Ctrl+Alt+Del" << uint(XK_Delete) << uint(kControl | kMod1);
    QTest::newRow("home") << "Alt+Home" << uint(XK_Home) << uint(kMod1);
    QTest::newRow("end") << "Alt+End" << uint(XK_End) << uint(kMod1);
    QTest::newRow("page up") << "Alt+PgUp" << uint(XK_Prior) << uint(kMod1);
    QTest::newRow("page down") << "Alt+PgDown" << uint(XK_Next) << uint(kMod1);
    QTest::newRow("left") << "Meta+Left" << uint(XK_Left) << uint(kMod4);
    QTest::newRow("up") << "Meta+Up" << uint(XK_Up) << uint(kMod4);
    QTest::newRow("right") << "Meta+Right" << uint(XK_Right) << uint(kMod4);
    QTest::newRow("down") << "Meta+Down" << uint(XK_Down) << uint(kMod4);
    QTest::newRow("print") << "Ctrl+Print" << uint(XK_Print) << uint(kControl);
    QTest::newRow("pause") << "Ctrl+Pause" << uint(XK_Pause) << uint(kControl);
    QTest::newRow("escape") << "Ctrl+Alt+Esc" << uint(XK_Escape) << uint(kControl | kMod1);
    QTest::newRow("tab") << "Ctrl+Alt+Tab" << uint(XK_Tab) << uint(kControl | kMod1);
    QTest::newRow("backspace") << "Ctrl+Alt+Backspace" << uint(XK_BackSpace) << uint(kControl | kMod1);
    QTest::newRow("return") << "Ctrl+Alt+Return" << uint(XK_Return) << uint(kControl | kMod1);
    QTest::newRow("menu") << "Ctrl+Menu" << uint(XK_Menu) << uint(kControl);
    QTest::newRow("punctuation") << "Ctrl+," << uint(XK_comma) << uint(kControl);
    QTest::newRow("latin-1 letter") << "Ctrl+Alt+\u00c4" << uint(XK_adiaeresis) << uint(kControl | kMod1);
#endif
}

void TestShortcutKeys::x11_keys()
{
    QFETCH(QString, text);
    QFETCH(uint, keysym);
    QFETCH(uint, modifiers);

    X11Key key;
    QString error;
    QVERIFY2(history::x11_key_for(sequence_of(text), &key, &error), qPrintable(error));
    QCOMPARE(uint(key.keysym), keysym);
    QCOMPARE(uint(key.modifiers), modifiers);
}

void TestShortcutKeys::windows_hot_keys_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("virtual_key");
    QTest::addColumn<uint>("modifiers");

    const uint ctrl_alt = windows_mod::control | windows_mod::alt;
    QTest::newRow("letter") << "Ctrl+Alt+V" << uint('V') << ctrl_alt;
    QTest::newRow("meta is the Windows key, shift")
        << "Meta+Shift+A" << uint('A') << (windows_mod::win | windows_mod::shift);
    QTest::newRow("digit") << "Ctrl+Alt+5" << uint('5') << ctrl_alt;
    QTest::newRow("F1 alone") << "F1" << uint(VK_F1) << 0u;
    QTest::newRow("F12") << "Ctrl+F12" << uint(VK_F12) << uint(windows_mod::control);
    QTest::newRow("F24 with shift alone") << "Shift+F24" << uint(VK_F24) << uint(windows_mod::shift);
    QTest::newRow("space") << "Ctrl+Alt+Space" << uint(VK_SPACE) << ctrl_alt;
    QTest::newRow("insert") << "Ctrl+Alt+Ins" << uint(VK_INSERT) << ctrl_alt;
    QTest::newRow("delete") << "Ctrl+Alt+Del" << uint(VK_DELETE) << ctrl_alt;
    QTest::newRow("home") << "Alt+Home" << uint(VK_HOME) << uint(windows_mod::alt);
    QTest::newRow("end") << "Alt+End" << uint(VK_END) << uint(windows_mod::alt);
    QTest::newRow("page up") << "Alt+PgUp" << uint(VK_PRIOR) << uint(windows_mod::alt);
    QTest::newRow("page down") << "Alt+PgDown" << uint(VK_NEXT) << uint(windows_mod::alt);
    QTest::newRow("left") << "Meta+Left" << uint(VK_LEFT) << uint(windows_mod::win);
    QTest::newRow("up") << "Meta+Up" << uint(VK_UP) << uint(windows_mod::win);
    QTest::newRow("right") << "Meta+Right" << uint(VK_RIGHT) << uint(windows_mod::win);
    QTest::newRow("down") << "Meta+Down" << uint(VK_DOWN) << uint(windows_mod::win);
    QTest::newRow("print") << "Ctrl+Print" << uint(VK_SNAPSHOT) << uint(windows_mod::control);
    QTest::newRow("pause") << "Ctrl+Pause" << uint(VK_PAUSE) << uint(windows_mod::control);
    QTest::newRow("escape") << "Ctrl+Alt+Esc" << uint(VK_ESCAPE) << ctrl_alt;
    QTest::newRow("tab") << "Ctrl+Alt+Tab" << uint(VK_TAB) << ctrl_alt;
    QTest::newRow("backspace") << "Ctrl+Alt+Backspace" << uint(VK_BACK) << ctrl_alt;
    QTest::newRow("return") << "Ctrl+Alt+Return" << uint(VK_RETURN) << ctrl_alt;
    QTest::newRow("menu") << "Ctrl+Menu" << uint(VK_APPS) << uint(windows_mod::control);
    QTest::newRow("comma") << "Ctrl+," << uint(VK_OEM_COMMA) << uint(windows_mod::control);
    QTest::newRow("minus") << "Ctrl+-" << uint(VK_OEM_MINUS) << uint(windows_mod::control);
    QTest::newRow("period") << "Ctrl+." << uint(VK_OEM_PERIOD) << uint(windows_mod::control);
}

void TestShortcutKeys::windows_hot_keys()
{
    QFETCH(QString, text);
    QFETCH(uint, virtual_key);
    QFETCH(uint, modifiers);

    WindowsHotKey key;
    QString error;
    QVERIFY2(history::windows_hotkey_for(sequence_of(text), &key, &error), qPrintable(error));
    QCOMPARE(key.virtual_key, virtual_key);
    QCOMPARE(key.modifiers, modifiers);
}

void TestShortcutKeys::rejected_chords_data()
{
    QTest::addColumn<QKeySequence>("sequence");
    QTest::addColumn<QString>("x11_error");
    QTest::addColumn<QString>("windows_error");

    const auto both = [](const char *name, const QKeySequence &sequence, const QString &error) {
        QTest::newRow(name) << sequence << error << error;
    };
    both("empty", QKeySequence(), "The shortcut is empty.");
    both("two chords", sequence_of("Ctrl+K, Ctrl+C"),
         "\"Ctrl+K, Ctrl+C\" is a series of key combinations; a global shortcut is one, such as Ctrl+Alt+V.");
    both("letter alone", sequence_of("V"),
         "\"V\" needs Ctrl, Alt or Meta; only the function keys F1 to F24 may stand alone.");
    both("shift and a letter", sequence_of("Shift+V"),
         "\"Shift+V\" needs Ctrl, Alt or Meta; only the function keys F1 to F24 may stand alone.");
    both("named key alone", sequence_of("Ins"),
         "\"Ins\" needs Ctrl, Alt or Meta; only the function keys F1 to F24 may stand alone.");
    both("keypad key", sequence_of("Ctrl+Num+5"),
         "\"Ctrl+Num+5\" uses a keypad key; a global shortcut takes a key of the main keyboard.");
    both("unknown key", QKeySequence(Qt::CTRL | Qt::Key_unknown), "The shortcut has no key.");
    both("modifier as key", QKeySequence(Qt::CTRL | Qt::Key_Alt), "The shortcut has no key besides its modifiers.");
    both("beyond F24", sequence_of("Ctrl+F25"), "The key of \"Ctrl+F25\" cannot be used for a global shortcut.");
    both("outside latin-1", sequence_of("Ctrl+Alt+\u0416"),
         "The key of \"Ctrl+Alt+\u0416\" cannot be used for a global shortcut.");
    both("media key", QKeySequence(Qt::CTRL | Qt::Key_VolumeUp),
         "The key of \"Ctrl+Volume Up\" cannot be used for a global shortcut.");
    both("group switch modifier", QKeySequence(Qt::CTRL | Qt::GroupSwitchModifier | Qt::Key_V),
         QString("\"%1\" has a modifier other than Ctrl, Alt, Shift or Meta.")
             .arg(QKeySequence(Qt::CTRL | Qt::GroupSwitchModifier | Qt::Key_V).toString(QKeySequence::PortableText)));
    // Keys that X11 has keysyms for but that sit on different keys from layout to layout on Windows.
    QTest::newRow("latin-1 letter") << sequence_of("Ctrl+Alt+\u00c4") << QString()
                                    << "The key of \"Ctrl+Alt+\u00c4\" cannot be used for a global shortcut.";
    QTest::newRow("semicolon") << sequence_of("Ctrl+;") << QString()
                               << "The key of \"Ctrl+;\" cannot be used for a global shortcut.";
}

void TestShortcutKeys::rejected_chords()
{
    QFETCH(QKeySequence, sequence);
    QFETCH(QString, x11_error);
    QFETCH(QString, windows_error);

    X11Key x11_key;
    QString error;
    QCOMPARE(history::x11_key_for(sequence, &x11_key, &error), x11_error.isEmpty());
    QCOMPARE(error, x11_error);

    WindowsHotKey windows_key;
    error.clear();
    QVERIFY(!history::windows_hotkey_for(sequence, &windows_key, &error));
    QCOMPARE(error, windows_error);
}

// The keys that paste are typed, not grabbed: Shift alone or no modifier is as good as Ctrl.
void TestShortcutKeys::keys_to_send_data()
{
    QTest::addColumn<QKeySequence>("sequence");
    QTest::addColumn<uint>("keysym");
    QTest::addColumn<uint>("x11_modifiers");
    QTest::addColumn<uint>("virtual_key");
    QTest::addColumn<uint>("windows_modifiers");
    QTest::addColumn<QString>("error");

    QTest::newRow("paste") << sequence_of("Ctrl+V") << 0x76u << uint(kControl) << uint('V') << windows_mod::control
                           << QString();
    QTest::newRow("terminal paste") << sequence_of("Ctrl+Shift+V") << 0x76u << uint(kControl | kShift) << uint('V')
                                    << (windows_mod::control | windows_mod::shift) << QString();
    QTest::newRow("shift alone") << sequence_of("Shift+Ins") << 0xff63u << uint(kShift) << uint(VK_INSERT)
                                 << windows_mod::shift << QString();
    QTest::newRow("key alone") << sequence_of("F9") << 0xffc6u << 0u << 0x78u << 0u << QString();

    const QString refused = "\"%1\" is not one key with Ctrl, Alt, Shift or Meta.";
    QTest::newRow("empty") << QKeySequence() << 0u << 0u << 0u << 0u << refused.arg("");
    QTest::newRow("two chords") << sequence_of("Ctrl+V, Ctrl+V") << 0u << 0u << 0u << 0u
                                << refused.arg("Ctrl+V, Ctrl+V");
    QTest::newRow("modifier as key") << QKeySequence(Qt::CTRL | Qt::Key_Shift) << 0u << 0u << 0u << 0u
                                     << refused.arg(QKeySequence(Qt::CTRL | Qt::Key_Shift).toString());
    QTest::newRow("keypad key") << sequence_of("Ctrl+Num+5") << 0u << 0u << 0u << 0u << refused.arg("Ctrl+Num+5");
}

void TestShortcutKeys::keys_to_send()
{
    QFETCH(QKeySequence, sequence);
    QFETCH(uint, keysym);
    QFETCH(uint, x11_modifiers);
    QFETCH(uint, virtual_key);
    QFETCH(uint, windows_modifiers);
    QFETCH(QString, error);

    X11Key x11_key;
    QString x11_error;
    QCOMPARE(history::x11_key_to_send(sequence, &x11_key, &x11_error), error.isEmpty());
    QCOMPARE(x11_error, error);
    WindowsHotKey windows_key;
    QString windows_error;
    QCOMPARE(history::windows_key_to_send(sequence, &windows_key, &windows_error), error.isEmpty());
    QCOMPARE(windows_error, error);
    if (!error.isEmpty())
        return;
    QCOMPARE(x11_key.keysym, keysym);
    QCOMPARE(uint(x11_key.modifiers), x11_modifiers);
    QCOMPARE(windows_key.virtual_key, virtual_key);
    QCOMPARE(windows_key.modifiers, windows_modifiers);
}

void TestShortcutKeys::settings_file_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no file") << QByteArray() << "Ctrl+Alt+V";
    QTest::newRow("other keys only") << QByteArray("[shortcut]\nother=Ctrl+B\n[window]\nshow=Ctrl+B\n") << "Ctrl+Alt+V";
    QTest::newRow("empty value turns it off") << QByteArray("[shortcut]\nshow=\n") << "";
    QTest::newRow("quoted empty value") << QByteArray("[shortcut]\nshow=\"\"\n") << "";
    QTest::newRow("own chord") << QByteArray("[shortcut]\nshow=Ctrl+Shift+F9\n") << "Ctrl+Shift+F9";
    QTest::newRow("blanks around") << QByteArray("[shortcut]\nshow = Meta+V  \n") << "Meta+V";
    // The INI reader splits unquoted commas into a list; the text must come back as written.
    QTest::newRow("comma key unquoted") << QByteArray("[shortcut]\nshow=Ctrl+,\n") << "Ctrl+,";
    QTest::newRow("comma key quoted") << QByteArray("[shortcut]\nshow=\"Ctrl+,\"\n") << "Ctrl+,";
    QTest::newRow("two chords unquoted") << QByteArray("[shortcut]\nshow=Ctrl+K, Ctrl+C\n") << "Ctrl+K, Ctrl+C";
}

void TestShortcutKeys::settings_file()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    const QString path = dir.filePath("Snippora.conf");
    if (!content.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const QSettings settings(path, QSettings::IniFormat);
    QCOMPARE(history::show_shortcut_setting(settings), expected);
}

void TestShortcutKeys::settings_written_by_qsettings_read_back()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Snippora.conf");
    for (const QString &value : {QString("Ctrl+,"), QString(), QString("Ctrl+Alt+Space")}) {
        {
            QSettings settings(path, QSettings::IniFormat);
            settings.setValue(history::kShowShortcutKey, value);
        }
        const QSettings settings(path, QSettings::IniFormat);
        QCOMPARE(history::show_shortcut_setting(settings), value);
    }
}

void TestShortcutKeys::platform_without_global_shortcuts_says_why()
{
#if defined(Q_OS_WIN)
    QSKIP("Windows' hot keys work whatever Qt's platform (windows_hot_key_is_taken_once)");
#endif
    // These tests run on the offscreen platform, which has no keyboard of its own to grab.
    const std::unique_ptr<history::GlobalShortcut> shortcut = history::GlobalShortcut::create();
    QString error;
    QVERIFY(!shortcut->register_shortcut(sequence_of("Ctrl+Alt+V"), &error));
    QCOMPARE(error,
             QString("Global shortcuts need an X11 session; this one runs on the \"offscreen\" platform. Bind "
                     "\"snippora --show\" to a key in the desktop's own shortcut settings instead."));
    shortcut->unregister(); // harmless without a registration
}

void TestShortcutKeys::windows_hot_key_is_taken_once()
{
#if !defined(Q_OS_WIN)
    QSKIP("system hot keys are Windows'");
#else
    // A chord one registration holds is refused to the next with the reason, and free again once
    // given back.
    const auto first = history::GlobalShortcut::create();
    const auto second = history::GlobalShortcut::create();
    QString error;
    QVERIFY2(first->register_shortcut(sequence_of("Ctrl+Alt+F11"), &error), qPrintable(error));
    QVERIFY(!second->register_shortcut(sequence_of("Ctrl+Alt+F11"), &error));
    QCOMPARE(error, QString("\"Ctrl+Alt+F11\" is already taken by another program."));
    first->unregister();
    error.clear();
    QVERIFY2(second->register_shortcut(sequence_of("Ctrl+Alt+F11"), &error), qPrintable(error));
    // Another chord replaces the one held.
    QVERIFY2(second->register_shortcut(sequence_of("Ctrl+Alt+F12"), &error), qPrintable(error));
    QVERIFY2(first->register_shortcut(sequence_of("Ctrl+Alt+F11"), &error), qPrintable(error));
#endif
}

QTEST_MAIN(TestShortcutKeys)
#include "test_shortcut_keys.moc"
