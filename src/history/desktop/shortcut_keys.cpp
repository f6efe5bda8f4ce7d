#include "history/desktop/shortcut_keys.h"

#include <QChar>

namespace history {

namespace {

QString shown(const QKeySequence &sequence)
{
    return sequence.toString(QKeySequence::PortableText);
}

bool is_function_key(int key)
{
    return key >= Qt::Key_F1 && key <= Qt::Key_F24;
}

// Keys without a printable character, with their X11 keysym and Windows virtual-key code.
struct NamedKey {
    int qt_key;
    std::uint32_t keysym;
    unsigned virtual_key;
};
constexpr NamedKey kNamedKeys[] = {
    {Qt::Key_Escape, 0xff1b, 0x1b},   {Qt::Key_Tab, 0xff09, 0x09},    {Qt::Key_Backspace, 0xff08, 0x08},
    {Qt::Key_Return, 0xff0d, 0x0d},   {Qt::Key_Insert, 0xff63, 0x2d}, {Qt::Key_Delete, 0xffff, 0x2e},
    {Qt::Key_Pause, 0xff13, 0x13},    {Qt::Key_Print, 0xff61, 0x2c},  {Qt::Key_Home, 0xff50, 0x24},
    {Qt::Key_End, 0xff57, 0x23},      {Qt::Key_Left, 0xff51, 0x25},   {Qt::Key_Up, 0xff52, 0x26},
    {Qt::Key_Right, 0xff53, 0x27},    {Qt::Key_Down, 0xff54, 0x28},   {Qt::Key_PageUp, 0xff55, 0x21},
    {Qt::Key_PageDown, 0xff56, 0x22}, {Qt::Key_Menu, 0xff67, 0x5d},
};

const NamedKey *named_key(int key)
{
    for (const NamedKey &named : kNamedKeys) {
        if (named.qt_key == key)
            return &named;
    }
    return nullptr;
}

QString unusable_key(const QKeySequence &sequence)
{
    return QStringLiteral("The key of \"%1\" cannot be used for a global shortcut.").arg(shown(sequence));
}

} // namespace

bool is_modifier_key(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

bool parse_shortcut(const QString &text, QKeySequence *sequence, QString *error)
{
    const QString trimmed = text.trimmed();
    const QKeySequence parsed = QKeySequence::fromString(trimmed, QKeySequence::PortableText);
    // Qt turns a name it does not know into Qt::Key_unknown rather than failing.
    bool known = !parsed.isEmpty();
    for (int i = 0; i < parsed.count(); ++i)
        known = known && (parsed[i] & ~Qt::KeyboardModifierMask) != Qt::Key_unknown;
    if (!known) {
        *error = QStringLiteral("\"%1\" is not a key combination.").arg(trimmed);
        return false;
    }
    *sequence = parsed;
    return true;
}

bool single_chord(const QKeySequence &sequence, KeyChord *chord, QString *error)
{
    if (sequence.isEmpty()) {
        *error = QStringLiteral("The shortcut is empty.");
        return false;
    }
    if (sequence.count() > 1) {
        *error = QStringLiteral("\"%1\" is a series of key combinations; a global shortcut is one, such as Ctrl+Alt+V.")
                     .arg(shown(sequence));
        return false;
    }
    const int combined = sequence[0];
    const int key = combined & ~Qt::KeyboardModifierMask;
    const Qt::KeyboardModifiers modifiers(combined & Qt::KeyboardModifierMask);
    if (key == Qt::Key_unknown || key == 0) {
        *error = QStringLiteral("The shortcut has no key.");
        return false;
    }
    if (is_modifier_key(key)) {
        *error = QStringLiteral("The shortcut has no key besides its modifiers.");
        return false;
    }
    if (modifiers & Qt::KeypadModifier) {
        *error = QStringLiteral("\"%1\" uses a keypad key; a global shortcut takes a key of the main keyboard.")
                     .arg(shown(sequence));
        return false;
    }
    if (modifiers & ~kChordModifiers) {
        *error = QStringLiteral("\"%1\" has a modifier other than Ctrl, Alt, Shift or Meta.").arg(shown(sequence));
        return false;
    }
    // A plain or shifted letter grabbed system-wide would be taken away from every other program.
    if (!(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && !is_function_key(key)) {
        *error = QStringLiteral("\"%1\" needs Ctrl, Alt or Meta; only the function keys F1 to F24 may stand alone.")
                     .arg(shown(sequence));
        return false;
    }
    chord->key = key;
    chord->modifiers = modifiers;
    return true;
}

namespace {

bool x11_key_of(const KeyChord &chord, const QKeySequence &sequence, X11Key *key, QString *error)
{
    std::uint32_t keysym = 0;
    if (is_function_key(chord.key)) {
        keysym = 0xffbe + static_cast<std::uint32_t>(chord.key - Qt::Key_F1); // XK_F1 onwards
    } else if (const NamedKey *named = named_key(chord.key)) {
        keysym = named->keysym;
    } else if ((chord.key >= 0x20 && chord.key <= 0x7e) || (chord.key >= 0xa0 && chord.key <= 0xff)) {
        // Latin-1 keysyms are the characters' own codes; Qt names letters in upper case.
        keysym = QChar(chord.key).toLower().unicode();
    } else {
        *error = unusable_key(sequence);
        return false;
    }

    std::uint16_t mask = 0;
    if (chord.modifiers & Qt::ShiftModifier)
        mask |= 0x0001; // ShiftMask
    if (chord.modifiers & Qt::ControlModifier)
        mask |= 0x0004; // ControlMask
    if (chord.modifiers & Qt::AltModifier)
        mask |= 0x0008; // Mod1Mask
    if (chord.modifiers & Qt::MetaModifier)
        mask |= 0x0040; // Mod4Mask, where desktops put the Super key
    key->keysym = keysym;
    key->modifiers = mask;
    return true;
}

bool windows_key_of(const KeyChord &chord, const QKeySequence &sequence, WindowsHotKey *key, QString *error)
{
    unsigned virtual_key = 0;
    if (is_function_key(chord.key)) {
        virtual_key = 0x70 + static_cast<unsigned>(chord.key - Qt::Key_F1); // VK_F1 onwards
    } else if (const NamedKey *named = named_key(chord.key)) {
        virtual_key = named->virtual_key;
    } else if ((chord.key >= Qt::Key_A && chord.key <= Qt::Key_Z) || (chord.key >= Qt::Key_0 && chord.key <= Qt::Key_9)
               || chord.key == Qt::Key_Space) {
        virtual_key = static_cast<unsigned>(chord.key); // the codes of 'A'..'Z', '0'..'9' and ' '
    } else if (chord.key == Qt::Key_Comma) {
        virtual_key = 0xbc; // VK_OEM_COMMA: the ',' key on every layout
    } else if (chord.key == Qt::Key_Minus) {
        virtual_key = 0xbd; // VK_OEM_MINUS
    } else if (chord.key == Qt::Key_Period) {
        virtual_key = 0xbe; // VK_OEM_PERIOD
    } else {
        // Other punctuation sits on different keys from layout to layout.
        *error = unusable_key(sequence);
        return false;
    }

    unsigned modifiers = 0;
    if (chord.modifiers & Qt::ShiftModifier)
        modifiers |= windows_mod::shift;
    if (chord.modifiers & Qt::ControlModifier)
        modifiers |= windows_mod::control;
    if (chord.modifiers & Qt::AltModifier)
        modifiers |= windows_mod::alt;
    if (chord.modifiers & Qt::MetaModifier)
        modifiers |= windows_mod::win;
    key->modifiers = modifiers;
    key->virtual_key = virtual_key;
    return true;
}

} // namespace

bool x11_key_for(const QKeySequence &sequence, X11Key *key, QString *error)
{
    KeyChord chord;
    return single_chord(sequence, &chord, error) && x11_key_of(chord, sequence, key, error);
}

bool windows_hotkey_for(const QKeySequence &sequence, WindowsHotKey *key, QString *error)
{
    KeyChord chord;
    return single_chord(sequence, &chord, error) && windows_key_of(chord, sequence, key, error);
}

bool chord_to_send(const QKeySequence &sequence, KeyChord *chord, QString *error)
{
    const int combined = sequence.count() == 1 ? sequence[0] : 0;
    const int key = combined & ~Qt::KeyboardModifierMask;
    const Qt::KeyboardModifiers modifiers(combined & Qt::KeyboardModifierMask);
    if (key == 0 || key == Qt::Key_unknown || is_modifier_key(key) || (modifiers & ~kChordModifiers)) {
        *error = QStringLiteral("\"%1\" is not one key with Ctrl, Alt, Shift or Meta.").arg(shown(sequence));
        return false;
    }
    chord->key = key;
    chord->modifiers = modifiers;
    return true;
}

bool x11_key_to_send(const QKeySequence &sequence, X11Key *key, QString *error)
{
    KeyChord chord;
    return chord_to_send(sequence, &chord, error) && x11_key_of(chord, sequence, key, error);
}

bool windows_key_to_send(const QKeySequence &sequence, WindowsHotKey *key, QString *error)
{
    KeyChord chord;
    return chord_to_send(sequence, &chord, error) && windows_key_of(chord, sequence, key, error);
}

} // namespace history
