#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The system's 8-bit encoding without Qt: the ANSI code page on Windows, the locale's character
// set elsewhere. Unlike the conversions that substitute what the encoding lacks ('?' or a
// look-alike: "ł" as "l"), it reports the first character it cannot hold, so that a caller can
// refuse rather than alter a text.
namespace system_encoding {

struct Result {
    // True when the encoding holds every character; `bytes` is then the whole text.
    bool held = false;
    std::string bytes;
    // When not held: the index, in UTF-16 code units, of the first character that cannot be held,
    // and that character (both units of a surrogate pair; one unit for a lone surrogate).
    std::size_t position = 0;
    std::u16string character;
};

// Encodes UTF-16 `text`. A lone surrogate is never held; an ANSI code page of 65001 (UTF-8) and a
// UTF-8 locale hold every other character.
Result encode(std::u16string_view text);

// The encoding's name for messages: "windows-1252", "UTF-8", or the locale's character set.
std::string name();

// The character that starts at `position`: two units for a surrogate pair, otherwise one.
inline std::u16string character_at(std::u16string_view text, std::size_t position)
{
    const char16_t c = text[position];
    const bool pair = c >= 0xD800 && c <= 0xDBFF && position + 1 < text.size() && text[position + 1] >= 0xDC00
        && text[position + 1] <= 0xDFFF;
    return std::u16string(text.substr(position, pair ? 2 : 1));
}

} // namespace system_encoding
