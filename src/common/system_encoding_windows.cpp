#include "common/system_encoding.h"

#include <windows.h>

#include <algorithm>

namespace system_encoding {

namespace {

// Pieces keep each call's size within an int and pin a refused character down without
// converting the whole text once per character.
constexpr std::size_t kPiece = 4096;

// Appends `piece` in code page `cp` to *out; false, with *out as before, when some character is
// not held. Without WC_NO_BEST_FIT_CHARS the system writes look-alikes silently; the round trip
// catches whatever still does not come back as itself (lone surrogates among them).
bool append(UINT cp, std::u16string_view piece, std::string *out)
{
    if (piece.empty())
        return true;
    const auto *wide = reinterpret_cast<const wchar_t *>(piece.data());
    const int wide_size = int(piece.size());
    // UTF-8 takes neither the flag nor the default-character report.
    const bool utf8 = cp == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL used_default = FALSE;
    BOOL *report = utf8 ? nullptr : &used_default;
    const int size = WideCharToMultiByte(cp, flags, wide, wide_size, nullptr, 0, nullptr, report);
    if (size <= 0 || used_default)
        return false;
    std::string bytes(std::size_t(size), '\0');
    if (WideCharToMultiByte(cp, flags, wide, wide_size, bytes.data(), size, nullptr, report) != size || used_default)
        return false;
    std::wstring back(piece.size(), L'\0');
    if (MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, bytes.data(), size, back.data(), wide_size) != wide_size
        || back.compare(0, back.size(), wide, piece.size()) != 0)
        return false;
    out->append(bytes);
    return true;
}

bool is_high(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool is_low(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

} // namespace

Result encode(std::u16string_view text)
{
    const UINT cp = GetACP();
    Result result;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = std::min(text.size(), start + kPiece);
        if (end < text.size() && is_high(text[end - 1]) && is_low(text[end]))
            --end; // never split a pair
        if (!append(cp, text.substr(start, end - start), &result.bytes)) {
            for (std::size_t i = start; i < end;) {
                const std::u16string character = character_at(text, i);
                if (!append(cp, character, &result.bytes)) {
                    result.bytes.clear();
                    result.position = i;
                    result.character = character;
                    return result;
                }
                i += character.size();
            }
        }
        start = end;
    }
    result.held = true;
    return result;
}

std::string name()
{
    const UINT cp = GetACP();
    return cp == CP_UTF8 ? std::string("UTF-8") : "windows-" + std::to_string(cp);
}

} // namespace system_encoding
