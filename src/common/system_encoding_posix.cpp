#include "common/system_encoding.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <iconv.h>
#include <langinfo.h>

namespace system_encoding {

namespace {

// The locale's character set, as set by setlocale (a Qt application object does that at start).
const char *codeset()
{
    return nl_langinfo(CODESET);
}

const char *utf16_in_memory()
{
    const std::uint16_t probe = 1;
    unsigned char first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 1 ? "UTF-16LE" : "UTF-16BE";
}

} // namespace

Result encode(std::u16string_view text)
{
    Result result;
    if (text.empty()) {
        result.held = true;
        return result;
    }
    const iconv_t converter = iconv_open(codeset(), utf16_in_memory());
    if (converter == iconv_t(-1)) {
        // A character set iconv does not know cannot be checked; nothing is claimed to fit.
        result.character = character_at(text, 0);
        return result;
    }
    const char *const first = reinterpret_cast<const char *>(text.data());
    char *in = const_cast<char *>(first);
    std::size_t in_left = text.size() * sizeof(char16_t);
    std::string bytes(text.size() * 4 + 16, '\0');
    std::size_t written = 0;
    bool finished = false;
    for (;;) {
        char *out = bytes.data() + written;
        std::size_t out_left = bytes.size() - written;
        // With no input left, the call ends a stateful encoding's last shift sequence.
        const std::size_t done = finished ? iconv(converter, nullptr, nullptr, &out, &out_left)
                                          : iconv(converter, &in, &in_left, &out, &out_left);
        written = std::size_t(out - bytes.data());
        if (done != std::size_t(-1)) {
            if (finished)
                break;
            finished = true;
            continue;
        }
        if (errno == E2BIG) {
            bytes.resize(bytes.size() * 2);
            continue;
        }
        // EILSEQ: a character the set lacks, or a lone surrogate; EINVAL: a high surrogate at the end.
        iconv_close(converter);
        result.position = std::size_t(in - first) / sizeof(char16_t);
        result.character = character_at(text, result.position);
        return result;
    }
    iconv_close(converter);
    bytes.resize(written);
    result.bytes = std::move(bytes);
    result.held = true;
    return result;
}

std::string name()
{
    return codeset();
}

} // namespace system_encoding
