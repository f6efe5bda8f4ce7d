// Export writers: any list of texts written as JSON or CSV reads back as the same texts, and as
// plain text is the texts joined by LF.
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_texts.h"
#include "history/export/export_writers.h"

#include <nlohmann/json.hpp>

#include <QBuffer>
#include <QStringList>
#include <QTextCodec>

#include <cstdint>

namespace {

// What a list entry can hold: the clipboard gives well-formed text.
QStringList texts_from(const std::uint8_t *data, std::size_t size)
{
    QStringList texts = fuzz_texts(data, size);
    for (QString &text : texts)
        text = QString::fromUtf8(text.toUtf8());
    return texts;
}

// RFC 4180 reader for the writer's one-field rows.
bool read_csv(const QByteArray &csv, QStringList *texts)
{
    int i = 0;
    while (i < csv.size()) {
        QByteArray field;
        if (csv[i] == '"') {
            ++i;
            for (;;) {
                if (i >= csv.size())
                    return false;
                if (csv[i] == '"') {
                    if (i + 1 < csv.size() && csv[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += csv[i++];
            }
        } else {
            while (i < csv.size() && csv[i] != '\r')
                field += csv[i++];
        }
        if (i + 1 >= csv.size() || csv[i] != '\r' || csv[i + 1] != '\n')
            return false;
        i += 2;
        texts->append(QString::fromUtf8(field));
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QStringList texts = texts_from(data, size);

    const std::string json = exporting::json_document(texts).toStdString();
    const auto parsed = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
    FUZZ_CHECK(parsed.is_array() && parsed.size() == std::size_t(texts.size()));
    for (int i = 0; i < texts.size(); ++i)
        FUZZ_CHECK(QString::fromStdString(parsed[std::size_t(i)].get<std::string>()) == texts[i]);

    QStringList from_csv;
    FUZZ_CHECK(read_csv(exporting::csv_document(texts), &from_csv));
    FUZZ_CHECK(from_csv == texts);

    QBuffer text_file;
    text_file.open(QIODevice::WriteOnly);
    QString unencodable;
    FUZZ_CHECK(exporting::write_document(text_file, exporting::Format::Text, texts, QTextCodec::codecForName("UTF-8"),
                                         &unencodable)
               == exporting::WriteResult::Written);
    FUZZ_CHECK(text_file.data() == texts.join('\n').toUtf8());
    return 0;
}
