#include "history/desktop/shortcut_settings.h"

#include <QSettings>
#include <QStringList>
#include <QVariant>

namespace history {

QString show_shortcut_setting(const QSettings &settings)
{
    const QString key = QString::fromLatin1(kShowShortcutKey);
    if (!settings.contains(key))
        return QString::fromLatin1(kDefaultShowShortcut);
    const QVariant value = settings.value(key);
    // The INI format reads an unquoted comma as a list separator, so "Ctrl+," arrives as
    // ("Ctrl+", "") and "Ctrl+K, Ctrl+C" as two items; joined again they read as written.
    if (value.type() == QVariant::StringList)
        return value.toStringList().join(QStringLiteral(", ")).trimmed();
    return value.toString().trimmed();
}

} // namespace history
