#include "history/desktop/shortcut_settings.h"

#include <QSettings>
#include <QStringList>
#include <QVariant>

namespace history {

QString settings_text(const QSettings &settings, const char *key, const QString &absent)
{
    const QString name = QString::fromLatin1(key);
    if (!settings.contains(name))
        return absent;
    const QVariant value = settings.value(name);
    if (value.type() == QVariant::StringList)
        return value.toStringList().join(QStringLiteral(", ")).trimmed();
    return value.toString().trimmed();
}

QString show_shortcut_setting(const QSettings &settings)
{
    return settings_text(settings, kShowShortcutKey, QString::fromLatin1(kDefaultShowShortcut));
}

} // namespace history
