#include "history/desktop/user_settings.h"

#include "history/desktop/shortcut_settings.h"

#include <QSettings>
#include <QVariant>

namespace history {

namespace {

bool bool_value(const QSettings &settings, const char *key, bool absent)
{
    const QString text = settings_text(settings, key, QString()).toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("on"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0") || text == QLatin1String("off"))
        return false;
    return absent;
}

QStringList list_value(const QSettings &settings, const char *key, const QStringList &absent)
{
    const QString name = QString::fromLatin1(key);
    if (!settings.contains(name))
        return absent;
    const QVariant value = settings.value(name);
    QStringList items = value.type() == QVariant::StringList ? value.toStringList()
                                                             : value.toString().split(QLatin1Char(','));
    QStringList kept;
    for (QString &item : items) {
        item = item.trimmed();
        if (!item.isEmpty())
            kept.push_back(item);
    }
    return kept;
}

} // namespace

QString PasteSettings::keys_for(const QString &window_class) const
{
    return other_keys_for.contains(window_class, Qt::CaseInsensitive) ? other_keys : keys;
}

QStringList default_terminals(platform::Platform platform)
{
    if (platform == platform::Platform::Windows)
        return {QStringLiteral("mintty.exe"), QStringLiteral("alacritty.exe"), QStringLiteral("wezterm-gui.exe")};
    return {QStringLiteral("XTerm"),
            QStringLiteral("URxvt"),
            QStringLiteral("Gnome-terminal"),
            QStringLiteral("gnome-terminal-server"),
            QStringLiteral("konsole"),
            QStringLiteral("Xfce4-terminal"),
            QStringLiteral("Mate-terminal"),
            QStringLiteral("Lxterminal"),
            QStringLiteral("Tilix"),
            QStringLiteral("Terminator"),
            QStringLiteral("Alacritty"),
            QStringLiteral("kitty"),
            QStringLiteral("org.wezfurlong.wezterm"),
            QStringLiteral("foot"),
            QStringLiteral("st-256color"),
            QStringLiteral("qterminal")};
}

PasteSettings read_paste_settings(const QSettings &settings, platform::Platform platform)
{
    PasteSettings paste;
    paste.after_choosing = bool_value(settings, kPasteAfterChoosingKey, paste.after_choosing);
    paste.keys = settings_text(settings, kPasteKeysKey, paste.keys);
    paste.other_keys = settings_text(settings, kPasteOtherKeysKey, paste.other_keys);
    paste.other_keys_for = list_value(settings, kPasteOtherKeysForKey, default_terminals(platform));
    return paste;
}

void write_paste_settings(QSettings &settings, const PasteSettings &paste)
{
    settings.setValue(QString::fromLatin1(kPasteAfterChoosingKey), paste.after_choosing);
    settings.setValue(QString::fromLatin1(kPasteKeysKey), paste.keys);
    settings.setValue(QString::fromLatin1(kPasteOtherKeysKey), paste.other_keys);
    settings.setValue(QString::fromLatin1(kPasteOtherKeysForKey), paste.other_keys_for);
}

WindowSettings read_window_settings(const QSettings &settings)
{
    WindowSettings window;
    window.remember = bool_value(settings, kRememberWindowKey, window.remember);
    window.geometry = settings.value(QString::fromLatin1(kWindowGeometryKey)).toByteArray();
    window.view = settings_text(settings, kWindowViewKey, QString());
    window.theme = settings_text(settings, kWindowThemeKey, QString());
    return window;
}

void write_window_settings(QSettings &settings, const WindowSettings &window)
{
    settings.setValue(QString::fromLatin1(kRememberWindowKey), window.remember);
    settings.setValue(QString::fromLatin1(kWindowGeometryKey), window.geometry);
    settings.setValue(QString::fromLatin1(kWindowViewKey), window.view);
    settings.setValue(QString::fromLatin1(kWindowThemeKey), window.theme);
}

QStringList read_left_out_programs(const QSettings &settings)
{
    return list_value(settings, kLeftOutProgramsKey, QStringList());
}

void write_left_out_programs(QSettings &settings, const QStringList &programs)
{
    settings.setValue(QString::fromLatin1(kLeftOutProgramsKey), programs);
}

} // namespace history
