#include "history/desktop/clipboard_text.h"

#include <QCoreApplication>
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

namespace {

const QString kMarkFormat = QStringLiteral("application/x-norlak-snippora-copy-back");

} // namespace

QMimeData *marked_copy(const QString &text, QByteArray *token)
{
    static quint64 count = 0;
    *token = QByteArray::number(QCoreApplication::applicationPid()) + '-' + QByteArray::number(++count);
    auto *data = new QMimeData;
    data->setText(text);
    data->setData(kMarkFormat, *token);
    return data;
}

bool carries_mark(const QMimeData *data, const QByteArray &token)
{
    return data && !token.isEmpty() && data->hasFormat(kMarkFormat) && data->data(kMarkFormat) == token;
}

} // namespace history
