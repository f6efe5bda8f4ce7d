#pragma once

#include <QKeySequence>
#include <QLineEdit>

namespace history {

// A field that records the key chord pressed in it (one key with its modifiers) and shows it as
// the settings file writes it ("Ctrl+Alt+V"). Tab and Shift+Tab move on, and Escape without
// modifiers is left to the dialog; typing never edits the text.
class ChordEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit ChordEdit(QWidget *parent = nullptr);

    // The text of `chord` in the settings file's form.
    static QString text_of(const QKeySequence &chord);

signals:
    void chord_pressed(const QKeySequence &chord);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace history
