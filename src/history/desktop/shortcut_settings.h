#pragma once

#include <QString>

class QSettings;

// The user's settings of the shortcut. The program reads them from
//   QSettings(QSettings::NativeFormat, QSettings::UserScope, "NORLAK", "Snippora")
// (~/.config/NORLAK/Snippora.conf on Linux, HKEY_CURRENT_USER\Software\NORLAK\Snippora on
// Windows); tests hand in a QSettings on a file of their own.
namespace history {

// The key of the "bring up the window" shortcut and its value when the key is absent.
inline constexpr char kShowShortcutKey[] = "shortcut/show";
inline constexpr char kDefaultShowShortcut[] = "Ctrl+Alt+V";

// The text at `key`, trimmed, or `absent` when the key is absent. The INI format reads an
// unquoted comma as a list separator, so "Ctrl+," arrives as ("Ctrl+", "") and "Ctrl+K, Ctrl+C"
// as two items; the items are joined again to read as written.
QString settings_text(const QSettings &settings, const char *key, const QString &absent);

// The shortcut's text, trimmed: the default when the key is absent, empty when the user turned
// the shortcut off.
QString show_shortcut_setting(const QSettings &settings);

} // namespace history
