#pragma once

#include <QStringList>

#include <cstddef>
#include <cstdint>

// A fuzz input as a list of texts: the bytes as UTF-16 code units (little-endian), split into texts
// at U+FFFF; every other unit is kept as it is, lone surrogates included.
inline QStringList fuzz_texts(const std::uint8_t *data, std::size_t size)
{
    QStringList texts;
    QString current;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const char16_t unit = char16_t(data[i] | (data[i + 1] << 8));
        if (unit == 0xFFFF) {
            texts << current;
            current.clear();
        } else {
            current += QChar(unit);
        }
    }
    if (size > 0)
        texts << current;
    return texts;
}
