#include "history/window/chord_edit.h"

#include <QKeyEvent>

namespace history {

namespace {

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
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

constexpr Qt::KeyboardModifiers kChordModifiers = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier
    | Qt::MetaModifier;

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
    if (is_modifier_key(key))
        return; // the chord is complete with its key
    const QKeySequence chord(key | int(event->modifiers() & kChordModifiers));
    setText(text_of(chord));
    emit chord_pressed(chord);
}

} // namespace history
