#include "history/desktop/clipboard_text.h"

#include <QMimeData>

namespace history {

std::optional<QString> captured_text(const QMimeData *data, bool x11)
{
    if (!data || data->formats().isEmpty())
        return std::nullopt;
    if (x11 && data->hasFormat(QStringLiteral("text/plain"))) {
        // Qt's X11 clipboard answers "text/plain" from UTF8_STRING first (then STRING, TEXT),
        // decoded; QMimeData::text() asks for "text/plain;charset=utf-8" before anything else.
        const QByteArray utf8 = data->data(QStringLiteral("text/plain"));
        if (!utf8.isEmpty())
            return QString::fromUtf8(utf8);
    }
    return data->text();
}

} // namespace history
