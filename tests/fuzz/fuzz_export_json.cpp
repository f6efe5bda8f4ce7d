// JSON export: for any list of texts, lone surrogates included, the writer gives the same result,
// the same refused character and the same bytes as the serializer it replaced, in UTF-8 and in
// an 8-bit encoding that cannot hold most characters.
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_texts.h"
#include "history/export/export_writers.h"
#include "support/json_export_reference.h"

#include <QBuffer>
#include <QStringList>
#include <QTextCodec>

#include <cstdint>

namespace {} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTextCodec *const codecs[] = {QTextCodec::codecForName("UTF-8"), QTextCodec::codecForName("Windows-1252")};
    const QStringList texts = fuzz_texts(data, size);
    for (QTextCodec *codec : codecs) {
        FUZZ_CHECK(codec != nullptr);
        QBuffer ours;
        QBuffer theirs;
        ours.open(QIODevice::WriteOnly);
        theirs.open(QIODevice::WriteOnly);
        QString our_unencodable;
        QString their_unencodable;
        const auto our_result = exporting::write_document(ours, exporting::Format::Json, texts, codec,
                                                          &our_unencodable);
        const auto their_result = reference::write_json(theirs, texts, codec, &their_unencodable);
        FUZZ_CHECK(our_result == their_result);
        FUZZ_CHECK(our_unencodable == their_unencodable);
        FUZZ_CHECK(ours.data() == theirs.data());
    }
    return 0;
}
