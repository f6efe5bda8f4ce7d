#include "export_writers.h"

#include <QBuffer>
#include <QTextCodec>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <cstring>

namespace exporting {

namespace {

constexpr int kUtf8Mib = 106;

// One text as a JSON string, quotes included: the serializer's escapes, UTF-8.
std::string json_string(std::string utf8)
{
    return nlohmann::ordered_json(std::move(utf8)).dump();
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

bool write_all(QIODevice &device, const char *data, qint64 size)
{
    return size == 0 || device.write(data, size) == size;
}

bool write_all(QIODevice &device, const QByteArray &bytes)
{
    return write_all(device, bytes.constData(), bytes.size());
}

bool write_all(QIODevice &device, const std::string &bytes)
{
    return write_all(device, bytes.data(), qint64(bytes.size()));
}

// One CSV row of one field: quoted when it holds a comma, a quote, CR or LF (or is empty), with
// inner quotes doubled; written in spans between the quotes.
bool write_csv_row(QIODevice &device, const QByteArray &field)
{
    const char *data = field.constData();
    const qint64 size = field.size();
    bool quote = size == 0;
    for (qint64 i = 0; i < size && !quote; ++i) {
        const char c = data[i];
        quote = c == ',' || c == '"' || c == '\r' || c == '\n';
    }
    if (!quote)
        return write_all(device, data, size) && write_all(device, "\r\n", 2);
    if (!write_all(device, "\"", 1))
        return false;
    qint64 start = 0;
    while (start < size) {
        const void *found = std::memchr(data + start, '"', std::size_t(size - start));
        const qint64 end = found ? static_cast<const char *>(found) - data + 1 : size;
        if (!write_all(device, data + start, end - start))
            return false;
        if (found && !write_all(device, "\"", 1)) // the quote once more
            return false;
        start = end;
    }
    return write_all(device, "\"\r\n", 3);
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
    if (format == Format::None)
        return WriteResult::Written;
    const bool utf8_codec = codec->mibEnum() == kUtf8Mib;
    for (int i = 0; i < texts.size(); ++i) {
        const QString &text = texts.at(i);
        if (format == Format::Csv) {
            if (!write_csv_row(device, text.toUtf8()))
                return WriteResult::DeviceFailed;
            continue;
        }
        QByteArray encoded;
        if (!encode(codec, text, &encoded)) {
            *unencodable = first_unencodable(codec, text);
            return WriteResult::Unencodable;
        }
        if (format == Format::Text) {
            if ((i > 0 && !write_all(device, "\n", 1)) || !write_all(device, encoded))
                return WriteResult::DeviceFailed;
            continue;
        }
        // JSON: the serializer escapes each text; its escapes are ASCII, so in UTF-8 its output
        // is the file's encoding already.
        if (!write_all(device, i == 0 ? "[\n    " : ",\n    ", 6))
            return WriteResult::DeviceFailed;
        std::string element;
        if (utf8_codec) {
            element = json_string(encoded.toStdString());
        } else {
            QByteArray escaped;
            encode(codec, QString::fromStdString(json_string(text.toStdString())), &escaped);
            element = escaped.toStdString();
        }
        if (!write_all(device, element))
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
