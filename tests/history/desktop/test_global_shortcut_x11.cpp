#include "history/desktop/global_shortcut.h"

#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <xcb/xcb.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

// The X11 key grab against a real X server: the test runs under a private Xvfb (see
// tests/support/with_xvfb.sh) and presses keys with xdotool, as another program's user would.
using history::GlobalShortcut;

class TestGlobalShortcutX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void chord_activates_whatever_the_locks_data();
    void chord_activates_whatever_the_locks();
    void chord_taken_by_another_client_is_refused();
    void unregister_and_destruction_release_the_chord();
    void new_chord_replaces_the_old();
    void held_chord_activates_once();
    void follows_a_new_keyboard_mapping();
    void failures_say_why_data();
    void failures_say_why();

private:
    xcb_connection_t *m_x = nullptr; // the test's own view of the server
};

namespace {

QKeySequence chord(const char *text)
{
    return QKeySequence::fromString(QString::fromUtf8(text), QKeySequence::PortableText);
}

bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("xdotool %s: %s", qPrintable(arguments.join(' ')), process.readAllStandardError().constData());
        return false;
    }
    return true;
}

bool press(const char *keys)
{
    return xdotool({QStringLiteral("key"), QString::fromLatin1(keys)});
}

std::unique_ptr<GlobalShortcut> registered(const char *text)
{
    std::unique_ptr<GlobalShortcut> shortcut = GlobalShortcut::create();
    QString error;
    if (!shortcut->register_shortcut(chord(text), &error))
        qWarning("%s: %s", text, qPrintable(error));
    return shortcut;
}

// The modifier and lock state of the server's keyboard.
std::uint16_t modifier_state(xcb_connection_t *x)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    xcb_query_pointer_reply_t *reply = xcb_query_pointer_reply(x, xcb_query_pointer(x, root), nullptr);
    const std::uint16_t mask = reply ? reply->mask : 0xffff;
    std::free(reply);
    return mask & 0x00ff;
}

} // namespace

void TestGlobalShortcutX11::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    m_x = xcb_connect(nullptr, nullptr);
    QVERIFY(!xcb_connection_has_error(m_x));
    QCOMPARE(modifier_state(m_x), std::uint16_t(0));
}

void TestGlobalShortcutX11::cleanupTestCase()
{
    if (m_x)
        xcb_disconnect(m_x);
}

void TestGlobalShortcutX11::chord_activates_whatever_the_locks_data()
{
    QTest::addColumn<QStringList>("locks");

    QTest::newRow("no lock") << QStringList();
    QTest::newRow("num lock") << QStringList{"Num_Lock"};
    QTest::newRow("caps lock") << QStringList{"Caps_Lock"};
    QTest::newRow("num lock and caps lock") << QStringList{"Num_Lock", "Caps_Lock"};
}

void TestGlobalShortcutX11::chord_activates_whatever_the_locks()
{
    QFETCH(QStringList, locks);

    const std::unique_ptr<GlobalShortcut> shortcut = registered("Ctrl+Alt+V");
    QSignalSpy activated(shortcut.get(), &GlobalShortcut::activated);

    // Each lock key turns on a modifier bit of its own; the rows test that they really are on.
    for (const QString &lock : locks)
        QVERIFY(xdotool({"key", lock}));
    QCOMPARE(qPopulationCount(modifier_state(m_x)), locks.size());

    QVERIFY(press("ctrl+alt+v"));
    QTRY_COMPARE(activated.count(), 1);
    // Other chords pass by: another key, and the same key with one modifier more. Events arrive
    // in order, so the second press of the chord comes after anything they might have caused.
    QVERIFY(press("ctrl+alt+b"));
    QVERIFY(press("ctrl+shift+alt+v"));
    QVERIFY(press("ctrl+v"));
    QVERIFY(press("ctrl+alt+v"));
    QTRY_COMPARE(activated.count(), 2);
    QTest::qWait(200);
    QCOMPARE(activated.count(), 2);

    for (const QString &lock : locks)
        QVERIFY(xdotool({"key", lock}));
    QCOMPARE(modifier_state(m_x), std::uint16_t(0));
}

void TestGlobalShortcutX11::chord_taken_by_another_client_is_refused()
{
    const std::unique_ptr<GlobalShortcut> first = registered("Ctrl+Alt+V");
    QSignalSpy first_activated(first.get(), &GlobalShortcut::activated);

    // Each instance talks to the server on a connection of its own: another client.
    const std::unique_ptr<GlobalShortcut> second = GlobalShortcut::create();
    QSignalSpy second_activated(second.get(), &GlobalShortcut::activated);
    QString error;
    QVERIFY(!second->register_shortcut(chord("Ctrl+Alt+V"), &error));
    QCOMPARE(error, QStringLiteral("\"Ctrl+Alt+V\" is already taken by another program."));

    // The refusal leaves the holder's grab whole, with and without Num Lock.
    QVERIFY(press("ctrl+alt+v"));
    QTRY_COMPARE(first_activated.count(), 1);
    QVERIFY(press("Num_Lock"));
    QVERIFY(press("ctrl+alt+v"));
    QVERIFY(press("Num_Lock"));
    QTRY_COMPARE(first_activated.count(), 2);

    // The refused one still takes a free chord.
    QVERIFY2(second->register_shortcut(chord("Ctrl+Alt+B"), &error), qPrintable(error));
    QVERIFY(press("ctrl+alt+b"));
    QTRY_COMPARE(second_activated.count(), 1);
    QCOMPARE(first_activated.count(), 2);
}

void TestGlobalShortcutX11::unregister_and_destruction_release_the_chord()
{
    std::unique_ptr<GlobalShortcut> first = registered("Ctrl+Alt+V");
    QSignalSpy first_activated(first.get(), &GlobalShortcut::activated);
    first->unregister();
    first->unregister(); // twice is harmless

    std::unique_ptr<GlobalShortcut> second = GlobalShortcut::create();
    QSignalSpy second_activated(second.get(), &GlobalShortcut::activated);
    QString error;
    QVERIFY2(second->register_shortcut(chord("Ctrl+Alt+V"), &error), qPrintable(error));
    QVERIFY(press("Caps_Lock"));
    QVERIFY(press("ctrl+alt+v"));
    QVERIFY(press("Caps_Lock"));
    QTRY_COMPARE(second_activated.count(), 1);
    QCOMPARE(first_activated.count(), 0);

    // Destroying the holder gives the chord back as well.
    second.reset();
    QVERIFY2(first->register_shortcut(chord("Ctrl+Alt+V"), &error), qPrintable(error));
    QVERIFY(press("ctrl+alt+v"));
    QTRY_COMPARE(first_activated.count(), 1);
}

void TestGlobalShortcutX11::new_chord_replaces_the_old()
{
    const std::unique_ptr<GlobalShortcut> shortcut = registered("Ctrl+Alt+V");
    QSignalSpy activated(shortcut.get(), &GlobalShortcut::activated);
    QString error;
    QVERIFY2(shortcut->register_shortcut(chord("Meta+F9"), &error), qPrintable(error));

    // The old chord is free for anyone again.
    const std::unique_ptr<GlobalShortcut> other = registered("Ctrl+Alt+V");
    QSignalSpy other_activated(other.get(), &GlobalShortcut::activated);
    QVERIFY(press("ctrl+alt+v"));
    QTRY_COMPARE(other_activated.count(), 1);
    QVERIFY(press("super+F9"));
    QTRY_COMPARE(activated.count(), 1);

    // A refused registration leaves nothing behind either: the earlier chord is gone.
    QVERIFY(!shortcut->register_shortcut(chord("Ctrl+Alt+V"), &error));
    QVERIFY(press("super+F9"));
    QVERIFY(press("ctrl+alt+v"));
    QTRY_COMPARE(other_activated.count(), 2);
    QTest::qWait(200);
    QCOMPARE(activated.count(), 1);
}

void TestGlobalShortcutX11::held_chord_activates_once()
{
    const std::unique_ptr<GlobalShortcut> shortcut = registered("Ctrl+Alt+V");
    QSignalSpy activated(shortcut.get(), &GlobalShortcut::activated);

    // Held past the server's auto-repeat delay (660 ms by default) for a good number of repeats.
    QVERIFY(xdotool({"keydown", "ctrl+alt+v", "sleep", "1.5", "keyup", "v", "keyup", "alt+ctrl"}));
    QTRY_COMPARE(activated.count(), 1);
    QTest::qWait(300);
    QCOMPARE(activated.count(), 1);

    QVERIFY(press("ctrl+alt+v"));
    QTRY_COMPARE(activated.count(), 2);
}

void TestGlobalShortcutX11::follows_a_new_keyboard_mapping()
{
    const std::unique_ptr<GlobalShortcut> shortcut = registered("Ctrl+Alt+V");
    QSignalSpy activated(shortcut.get(), &GlobalShortcut::activated);

    // Move "v" to a keycode that gives nothing yet, as a change of layout does.
    const xcb_setup_t *setup = xcb_get_setup(m_x);
    const int first_code = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t *mapping = xcb_get_keyboard_mapping_reply(
        m_x, xcb_get_keyboard_mapping(m_x, setup->min_keycode, count), nullptr);
    QVERIFY(mapping);
    const int per_code = mapping->keysyms_per_keycode;
    std::vector<xcb_keysym_t> keysyms(xcb_get_keyboard_mapping_keysyms(mapping),
                                      xcb_get_keyboard_mapping_keysyms(mapping) + count * per_code);
    std::free(mapping);
    int old_code = -1;
    int free_code = -1;
    for (int i = count - 1; i >= 0; --i) {
        const auto begin = keysyms.begin() + i * per_code;
        if (*begin == XK_v)
            old_code = first_code + i;
        if (free_code < 0 && std::all_of(begin, begin + per_code, [](xcb_keysym_t k) { return k == 0; }))
            free_code = first_code + i;
    }
    QVERIFY(old_code >= 0 && free_code >= 0);
    const std::vector<xcb_keysym_t> old_row(keysyms.begin() + (old_code - first_code) * per_code,
                                            keysyms.begin() + (old_code - first_code + 1) * per_code);
    const std::vector<xcb_keysym_t> empty_row(per_code, 0);
    xcb_change_keyboard_mapping(m_x, 1, xcb_keycode_t(old_code), per_code, empty_row.data());
    xcb_change_keyboard_mapping(m_x, 1, xcb_keycode_t(free_code), per_code, old_row.data());
    xcb_flush(m_x);

    // The shortcut hears of the change on its own connection; press until it has grabbed anew.
    bool heard = false;
    for (int attempt = 0; attempt < 20 && !heard; ++attempt) {
        QVERIFY(press("ctrl+alt+v"));
        heard = QTest::qWaitFor([&] { return activated.count() > 0; }, 250);
    }

    xcb_change_keyboard_mapping(m_x, 1, xcb_keycode_t(free_code), per_code, empty_row.data());
    xcb_change_keyboard_mapping(m_x, 1, xcb_keycode_t(old_code), per_code, old_row.data());
    xcb_flush(m_x);
    QVERIFY(heard);
}

void TestGlobalShortcutX11::failures_say_why_data()
{
    QTest::addColumn<QKeySequence>("sequence");
    QTest::addColumn<QString>("error");

    QTest::newRow("key missing from the keyboard")
        << chord("Ctrl+Alt+\u00c4") << QStringLiteral("No key of this keyboard gives the key of \"Ctrl+Alt+\u00c4\".");
    QTest::newRow("not one chord") << chord("Ctrl+K, Ctrl+C")
                                   << QStringLiteral("\"Ctrl+K, Ctrl+C\" is a series of key combinations; a global "
                                                     "shortcut is one, such as Ctrl+Alt+V.");
    QTest::newRow("unknown key") << chord("Ctrl+Foo") << QStringLiteral("The shortcut has no key.");
}

void TestGlobalShortcutX11::failures_say_why()
{
    QFETCH(QKeySequence, sequence);
    QFETCH(QString, error);

    const std::unique_ptr<GlobalShortcut> shortcut = GlobalShortcut::create();
    QString reason;
    QVERIFY(!shortcut->register_shortcut(sequence, &reason));
    QCOMPARE(reason, error);
}

QTEST_MAIN(TestGlobalShortcutX11)
#include "test_global_shortcut_x11.moc"
