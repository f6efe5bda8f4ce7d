#pragma once

#include <QKeySequence>
#include <QString>

#include <cstdint>

// Key chords for the global shortcut, as plain data for each platform's key-grabbing call. No
// platform headers here: the values are the protocol's and the system's published numbers, so
// both maps build and are tested everywhere.
namespace history {

// The modifiers a chord may hold.
constexpr Qt::KeyboardModifiers kChordModifiers = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier
    | Qt::MetaModifier;

// Whether `key` is a modifier's own key (Shift, Ctrl, Alt, AltGr, Meta, Super, Hyper).
bool is_modifier_key(int key);

// The settings text of a shortcut ("Ctrl+Alt+V") as a key sequence. Blanks around it are
// ignored; text that names no key fails with a reason.
bool parse_shortcut(const QString &text, QKeySequence *sequence, QString *error);

// One key with its modifiers, as Qt names them.
struct KeyChord {
    int key = 0; // a Qt::Key
    Qt::KeyboardModifiers modifiers;
};

// The one chord of `sequence`, checked for what a global shortcut may be: exactly one chord, a
// key with Ctrl, Alt or Meta (function keys F1 to F24 may stand alone, with or without Shift),
// no keypad key.
bool single_chord(const QKeySequence &sequence, KeyChord *chord, QString *error);

// X11: the keysym to grab and the core modifier mask (Shift, Control, Mod1 for Alt, Mod4 for
// Meta). Letters map to their lower-case keysym, the one in a key's first column.
struct X11Key {
    std::uint32_t keysym = 0;
    std::uint16_t modifiers = 0;
};
bool x11_key_for(const QKeySequence &sequence, X11Key *key, QString *error);

// Windows: the MOD_* flags (without MOD_NOREPEAT) and the virtual-key code for RegisterHotKey.
namespace windows_mod {
constexpr unsigned alt = 0x0001;
constexpr unsigned control = 0x0002;
constexpr unsigned shift = 0x0004;
constexpr unsigned win = 0x0008;
} // namespace windows_mod
struct WindowsHotKey {
    unsigned modifiers = 0;
    unsigned virtual_key = 0;
};
bool windows_hotkey_for(const QKeySequence &sequence, WindowsHotKey *key, QString *error);

// Keys to send to another program (the keys that paste): one chord, a key with any of Ctrl, Alt,
// Shift and Meta or none, so that "Shift+Insert" serves as well as "Ctrl+V". The maps are those of
// the global shortcut.
bool chord_to_send(const QKeySequence &sequence, KeyChord *chord, QString *error);
bool x11_key_to_send(const QKeySequence &sequence, X11Key *key, QString *error);
bool windows_key_to_send(const QKeySequence &sequence, WindowsHotKey *key, QString *error);

} // namespace history
