#pragma once

#include "history/desktop/user_settings.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QSettings;
class QVBoxLayout;

namespace history {

class CapturePause;
class ChordEdit;
class ShowShortcut;

// The program's settings, one group of fields each: the shortcut that brings up the history,
// pasting after choosing, the window as it was left, privacy (pausing capture, programs left out). Every change applies at once and is written
// to the per-user settings file (none given: nothing is written); the file is read with the same
// readers as at start, so hand-made edits keep working. It opens without blocking the window.
class SettingsWindow : public QDialog
{
    Q_OBJECT

public:
    // `settings` may be null; `shortcut` is the shortcut in force, which a new chord replaces;
    // `pause` is the window's pause of capture.
    SettingsWindow(ShowShortcut *shortcut, QSettings *settings, CapturePause *pause, QWidget *parent = nullptr);

signals:
    // The history's limits were changed, and the window was closed since.
    void limits_changed();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // A group per theme; a new setting gets a group of its own, added in the constructor.
    QGroupBox *shortcut_group();
    QGroupBox *paste_group();
    QGroupBox *window_group();
    QGroupBox *privacy_group();
    QGroupBox *history_group();

    void chord_pressed(const QKeySequence &chord);
    void turn_shortcut_off();
    void show_shortcut_state();
    void write_paste();
    void write_remember(bool remember);
    void show_pause_state();
    void write_left_out();
    void write_limits();
    // The settings file as it is written now (QSettings keeps writes for a moment otherwise).
    void written();

    ShowShortcut *m_shortcut;
    QSettings *m_settings;
    CapturePause *m_pause;
    QTabWidget *m_tabs = nullptr;
    std::vector<QWidget *> m_pages;
    QDialogButtonBox *m_buttons = nullptr;
    bool m_sized = false;
    PasteSettings m_paste;

    ChordEdit *m_shortcut_edit = nullptr;
    QPushButton *m_shortcut_off = nullptr;
    QLabel *m_shortcut_state = nullptr;
    // The last chord refused and why, until another is pressed.
    QString m_refused;
    QString m_refusal;

    QCheckBox *m_paste_after_choosing = nullptr;
    ChordEdit *m_paste_keys = nullptr;
    ChordEdit *m_paste_other_keys = nullptr;
    QPlainTextEdit *m_paste_other_keys_for = nullptr;

    QCheckBox *m_remember_window = nullptr;

    QLabel *m_pause_state = nullptr;
    QPushButton *m_pause_session = nullptr;
    QPushButton *m_pause_hour = nullptr;
    QPushButton *m_pause_until_resumed = nullptr;
    QPushButton *m_resume = nullptr;
    QPlainTextEdit *m_left_out = nullptr;
    QSpinBox *m_keep_at_most = nullptr;
    QSpinBox *m_forget_after_days = nullptr;
    bool m_limits_changed = false;
};

} // namespace history
