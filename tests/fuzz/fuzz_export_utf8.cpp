// Exports from the store's UTF-8: for any bytes, well formed or not, every format writes the same
// result, the same refused character and the same bytes as decoding each text first and writing
// the decoded texts, in UTF-8 and in an 8-bit encoding.
#include "fuzz/fuzz_check.h"
#include "history/export/export_writers.h"

#include <QBuffer>
#include <QStringList>
#include <QTextCodec>

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The input as texts split at 0xFF, a byte that UTF-8 never holds.
    std::vector<QByteArray> texts(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF)
            texts.emplace_back();
        else
            texts.back().append(char(data[i]));
    }
    QStringList decoded;
    for (const QByteArray &text : texts)
        decoded << QString::fromUtf8(text.constData(), text.size());

    static QTextCodec *const codecs[] = {QTextCodec::codecForName("UTF-8"), QTextCodec::codecForName("Windows-1252")};
    for (QTextCodec *codec : codecs) {
        FUZZ_CHECK(codec != nullptr);
        for (const auto format : {exporting::Format::Json, exporting::Format::Text, exporting::Format::Csv}) {
            QBuffer from_bytes;
            QBuffer from_strings;
            from_bytes.open(QIODevice::WriteOnly);
            from_strings.open(QIODevice::WriteOnly);
            QString bytes_unencodable;
            QString strings_unencodable;
            std::size_t next = 0;
            const auto bytes_result = exporting::write_document_utf8(
                from_bytes, format,
                [&](QByteArray *text) {
                    if (next == texts.size())
                        return false;
                    *text = texts[next++];
                    return true;
                },
                codec, &bytes_unencodable);
            const auto strings_result = exporting::write_document(from_strings, format, decoded, codec,
                                                                  &strings_unencodable);
            FUZZ_CHECK(bytes_result == strings_result);
            FUZZ_CHECK(bytes_unencodable == strings_unencodable);
            FUZZ_CHECK(from_bytes.data() == from_strings.data());
        }
    }
    return 0;
}
