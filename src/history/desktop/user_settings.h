#pragma once

#include "common/platform.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QSettings;

// The user's settings beyond the shortcut, in the same per-user settings file (see
// shortcut_settings.h). Each reader gives the default for a key that is absent or unreadable, so a
// file edited by hand keeps working; each writer writes every key of its group.
namespace history {

// Paste after choosing: Enter on an entry, in a window brought up by the shortcut or a show
// request, pastes it into the window the user came from.
inline constexpr char kPasteAfterChoosingKey[] = "paste/after_choosing";
// The keys that paste ("Ctrl+V"), and the keys for the windows listed under kPasteOtherKeysForKey
// (terminals take Ctrl+Shift+V).
inline constexpr char kPasteKeysKey[] = "paste/keys";
inline constexpr char kPasteOtherKeysKey[] = "paste/other_keys";
// X11 window classes (WM_CLASS) or Windows program names ("mintty.exe"), compared without case.
inline constexpr char kPasteOtherKeysForKey[] = "paste/other_keys_for";

struct PasteSettings {
    bool after_choosing = true;
    QString keys = QStringLiteral("Ctrl+V");
    QString other_keys = QStringLiteral("Ctrl+Shift+V");
    QStringList other_keys_for;

    // The keys for a window of this class or program name.
    QString keys_for(const QString &window_class) const;
};

// The common terminals of the platform.
QStringList default_terminals(platform::Platform platform);
PasteSettings read_paste_settings(const QSettings &settings, platform::Platform platform = platform::current);
void write_paste_settings(QSettings &settings, const PasteSettings &paste);

// The window as the user left it, used at start only when "remember" is on; otherwise start-up
// places and fills the window as always.
inline constexpr char kRememberWindowKey[] = "window/remember";
inline constexpr char kWindowGeometryKey[] = "window/geometry";
inline constexpr char kWindowViewKey[] = "window/view";
inline constexpr char kWindowThemeKey[] = "window/theme";

struct WindowSettings {
    bool remember = false;
    QByteArray geometry; // QWidget::saveGeometry
    QString view;        // "short" or "long" (view_mode_text), read without regard to case
    QString theme;       // a theme's name; empty: none chosen
};

WindowSettings read_window_settings(const QSettings &settings);
void write_window_settings(QSettings &settings, const WindowSettings &window);

// Programs whose copies are never kept: names as ClipboardOwner gives them (the program's file
// name, on X11 also its window class), compared without case. None by default.
inline constexpr char kLeftOutProgramsKey[] = "privacy/left_out_programs";

QStringList read_left_out_programs(const QSettings &settings);
void write_left_out_programs(QSettings &settings, const QStringList &programs);

} // namespace history
