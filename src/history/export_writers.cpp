#include "export_writers.h"

#include <QBuffer>
#include <QTextCodec>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace exporting {

namespace {

constexpr int kUtf8Mib = 106;

// One text as a JSON string, quotes included: the serializer's escapes, UTF-8.
std::string json_string(const std::string &utf8)
{
    return nlohmann::ordered_json(utf8).dump();
}

// Encodes `text` with `codec`; false when some character cannot be represented.
bool encode(QTextCodec *codec, const QString &text, QByteArray *out)
{
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    *out = codec->fromUnicode(text.constData(), text.size(), &state);
    // A stateful codec holds back a high surrogate at the very end, waiting for its pair.
    return state.invalidChars == 0 && state.remainingChars == 0;
}

QString first_unencodable(QTextCodec *codec, const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        const int len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        QByteArray ignored;
        if (!encode(codec, text.mid(i, len), &ignored))
            return text.mid(i, len);
        i += len - 1;
    }
    return text;
}

void append_csv_field(QByteArray *out, const QByteArray &field)
{
    bool quote = field.isEmpty();
    for (const char c : field) {
        if (c == ',' || c == '"' || c == '\r' || c == '\n') {
            quote = true;
            break;
        }
    }
    if (!quote) {
        *out += field;
    } else {
        *out += '"';
        for (const char c : field) {
            if (c == '"')
                *out += '"';
            *out += c;
        }
        *out += '"';
    }
    *out += "\r\n";
}

bool write_all(QIODevice &device, const QByteArray &bytes)
{
    return device.write(bytes) == bytes.size();
}

} // namespace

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

WriteResult write_document(QIODevice &device, Format format, const QStringList &texts, QTextCodec *codec,
                           QString *unencodable)
{
    const bool utf8_codec = codec->mibEnum() == kUtf8Mib;
    QByteArray chunk;
    for (int i = 0; i < texts.size(); ++i) {
        const QString &text = texts.at(i);
        chunk.clear();
        switch (format) {
        case Format::Json: {
            chunk = i == 0 ? QByteArrayLiteral("[\n    ") : QByteArrayLiteral(",\n    ");
            QByteArray encoded;
            if (!encode(codec, text, &encoded)) {
                *unencodable = first_unencodable(codec, text);
                return WriteResult::Unencodable;
            }
            if (utf8_codec) {
                // The escapes are ASCII, so the escaped UTF-8 is the file's encoding already.
                chunk += QByteArray::fromStdString(json_string(encoded.toStdString()));
            } else {
                QByteArray escaped;
                encode(codec, QString::fromStdString(json_string(text.toStdString())), &escaped);
                chunk += escaped;
            }
            break;
        }
        case Format::Text: {
            if (i > 0)
                chunk += '\n';
            QByteArray encoded;
            if (!encode(codec, text, &encoded)) {
                *unencodable = first_unencodable(codec, text);
                return WriteResult::Unencodable;
            }
            chunk += encoded;
            break;
        }
        case Format::Csv:
            append_csv_field(&chunk, text.toUtf8());
            break;
        case Format::None:
            return WriteResult::Written;
        }
        if (!write_all(device, chunk))
            return WriteResult::DeviceFailed;
    }
    if (format == Format::Json
        && !write_all(device, texts.isEmpty() ? QByteArrayLiteral("[]") : QByteArrayLiteral("\n]")))
        return WriteResult::DeviceFailed;
    return WriteResult::Written;
}

QString json_document(const QStringList &texts)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QString ignored;
    write_document(buffer, Format::Json, texts, QTextCodec::codecForMib(kUtf8Mib), &ignored);
    return QString::fromUtf8(buffer.data());
}

QString text_document(const QStringList &texts)
{
    return texts.join(QLatin1Char('\n'));
}

QByteArray csv_document(const QStringList &texts)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QString ignored;
    write_document(buffer, Format::Csv, texts, QTextCodec::codecForMib(kUtf8Mib), &ignored);
    return buffer.data();
}

QString mailto_address(const QStringList &texts)
{
    const QByteArray body = QUrl::toPercentEncoding(texts.join(QLatin1Char('\n')));
    return QStringLiteral("mailto:?subject=Selected Items&body=") + QString::fromLatin1(body);
}

} // namespace exporting
