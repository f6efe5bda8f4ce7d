#include "export_writers.h"

#include <QTextCodec>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace exporting {

Format format_for_filter(const QString &selected_filter)
{
    if (selected_filter.contains(QLatin1String("JSON")))
        return Format::Json;
    if (selected_filter.contains(QLatin1String("Text")))
        return Format::Text;
    if (selected_filter.contains(QLatin1String("CSV")))
        return Format::Csv;
    return Format::None;
}

QString json_document(const QStringList &texts)
{
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const QString &text : texts)
        array.push_back(text.toStdString());
    const std::string dumped = array.dump(4);
    return QString::fromStdString(dumped);
}

QString text_document(const QStringList &texts)
{
    return texts.join(QLatin1Char('\n'));
}

QByteArray csv_document(const QStringList &texts)
{
    QByteArray out;
    for (const QString &text : texts) {
        const QByteArray field = text.toUtf8();
        const bool quote = text.isEmpty() || field.contains(',') || field.contains('"')
            || field.contains('\r') || field.contains('\n');
        if (quote) {
            QByteArray escaped = field;
            escaped.replace("\"", "\"\"");
            out += '"' + escaped + '"';
        } else {
            out += field;
        }
        out += "\r\n";
    }
    return out;
}

QString mailto_address(const QStringList &texts)
{
    const QByteArray body = QUrl::toPercentEncoding(texts.join(QLatin1Char('\n')));
    return QStringLiteral("mailto:?subject=Selected Items&body=") + QString::fromLatin1(body);
}

QString first_unencodable(const QStringList &texts)
{
    QTextCodec *codec = QTextCodec::codecForLocale();
    for (const QString &text : texts) {
        if (codec->canEncode(text))
            continue;
        // Find the offending code point so that the message can name it.
        for (int i = 0; i < text.size(); ++i) {
            const int len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
            const QString ch = text.mid(i, len);
            if (!codec->canEncode(ch))
                return ch;
            i += len - 1;
        }
        return text; // not reached for a codec that encodes character by character
    }
    return QString();
}

} // namespace exporting
