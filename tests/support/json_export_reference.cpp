#include "support/json_export_reference.h"

#include <QIODevice>
#include <QTextCodec>

#include <nlohmann/json.hpp>

#include <string>

namespace reference {

namespace {

constexpr int kUtf8Mib = 106;

// One text as a JSON string, quotes included: the serializer's escapes, UTF-8.
std::string json_string(std::string utf8)
{
    return nlohmann::ordered_json(std::move(utf8)).dump();
}

bool encode(QTextCodec *codec, const QString &text, QByteArray *out)
{
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    *out = codec->fromUnicode(text.constData(), text.size(), &state);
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

bool put(QIODevice &device, const QByteArray &bytes)
{
    return device.write(bytes) == bytes.size();
}

} // namespace

exporting::WriteResult write_json(QIODevice &device, const QStringList &texts, QTextCodec *codec, QString *unencodable)
{
    using exporting::WriteResult;
    const bool utf8_codec = codec->mibEnum() == kUtf8Mib;
    for (int i = 0; i < texts.size(); ++i) {
        const QString &text = texts.at(i);
        QByteArray encoded;
        if (!encode(codec, text, &encoded)) {
            *unencodable = first_unencodable(codec, text);
            return WriteResult::Unencodable;
        }
        if (!put(device, i == 0 ? "[\n    " : ",\n    "))
            return WriteResult::DeviceFailed;
        // The serializer's escapes are ASCII, so in UTF-8 its output is the file's encoding already.
        std::string element;
        if (utf8_codec) {
            element = json_string(encoded.toStdString());
        } else {
            QByteArray escaped;
            encode(codec, QString::fromStdString(json_string(text.toStdString())), &escaped);
            element = escaped.toStdString();
        }
        if (!put(device, QByteArray::fromStdString(element)))
            return WriteResult::DeviceFailed;
    }
    if (!put(device, texts.isEmpty() ? QByteArrayLiteral("[]") : QByteArrayLiteral("\n]")))
        return WriteResult::DeviceFailed;
    return WriteResult::Written;
}

} // namespace reference
