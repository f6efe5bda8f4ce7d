#include "history/window/chord_edit.h"

#include "history/desktop/shortcut_keys.h"

#include <QKeyEvent>

namespace history {

namespace {

// A modifier's key, or a lock key: neither completes a chord.
bool is_held_or_lock_key(int key)
{
    return is_modifier_key(key) || key == Qt::Key_CapsLock || key == Qt::Key_NumLock;
}

// Keys the dialog keeps: moving between fields, and closing it.
bool left_to_dialog(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & kChordModifiers;
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return (modifiers & ~Qt::ShiftModifier) == Qt::NoModifier;
    case Qt::Key_Escape:
        return modifiers == Qt::NoModifier;
    default:
        return false;
    }
}

} // namespace

ChordEdit::ChordEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setPlaceholderText(QStringLiteral("Press the keys"));
    setContextMenuPolicy(Qt::NoContextMenu);
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

QString ChordEdit::text_of(const QKeySequence &chord)
{
    return chord.toString(QKeySequence::PortableText);
}

bool ChordEdit::event(QEvent *event)
{
    // A chord that is a shortcut of the window (Ctrl+W, Alt+F4 in some styles) is recorded here
    // instead of being carried out.
    if (event->type() == QEvent::ShortcutOverride && !left_to_dialog(static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void ChordEdit::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (left_to_dialog(event) || key == Qt::Key_unknown || key == 0) {
        event->ignore();
        return;
    }
    event->accept();
    if (is_held_or_lock_key(key))
        return; // the chord is complete with its key
    const QKeySequence chord(key | int(event->modifiers() & kChordModifiers));
    setText(text_of(chord));
    emit chord_pressed(chord);
}

} // namespace history
