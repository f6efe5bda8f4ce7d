#include "history/desktop/secret_marks.h"

#include <QMimeData>
#include <QStringList>

namespace history {

namespace {

// Qt 5 on Windows lists a registered clipboard format under this wrapper; some Qt programs
// write the bare name instead, so both forms count.
QString windows_format(const char *name)
{
    return QStringLiteral("application/x-qt-windows-mime;value=\"%1\"").arg(QLatin1String(name));
}

// The name under which `formats` lists the Windows format `name`, or an empty string.
QString listed_windows_format(const QStringList &formats, const char *name)
{
    const QString wrapped = windows_format(name);
    if (formats.contains(wrapped))
        return wrapped;
    if (formats.contains(QLatin1String(name)))
        return QLatin1String(name);
    return QString();
}

} // namespace

bool is_marked_secret(const QMimeData *data)
{
    if (!data)
        return false;
    const QStringList formats = data->formats();

    // Presence alone marks these; their payload is usually empty, and Qt gives no data for it.
    if (!listed_windows_format(formats, "ExcludeClipboardContentFromMonitorProcessing").isEmpty()
        || !listed_windows_format(formats, "Clipboard Viewer Ignore").isEmpty())
        return true;

    const QString history_flag = listed_windows_format(formats, "CanIncludeInClipboardHistory");
    if (!history_flag.isEmpty()) {
        const QByteArray dword = data->data(history_flag);
        if (dword.size() >= 4 && dword[0] == 0 && dword[1] == 0 && dword[2] == 0 && dword[3] == 0)
            return true;
    }

    const QString kde_hint = QStringLiteral("x-kde-passwordManagerHint");
    return formats.contains(kde_hint) && data->data(kde_hint) == "secret";
}

} // namespace history
