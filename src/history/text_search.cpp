#include "history/text_search.h"

#include <QChar>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstring>

namespace history {

namespace {

const std::array<unsigned char, 256> kAsciiFold = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[std::size_t(c)] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return table;
}();

// The two characters beyond ASCII whose simple folding is an ASCII letter: KELVIN SIGN (k) and
// LATIN SMALL LETTER LONG S (s).
constexpr char kKelvin[] = "\xE2\x84\xAA";
constexpr char kLongS[] = "\xC5\xBF";

bool contains_bytes(const char *haystack, qint64 size, const char *needle, std::size_t length)
{
    return memmem(haystack, std::size_t(size), needle, length) != nullptr;
}

// Decodes one UTF-8 character at `p` (never past `end`); an invalid byte reads as itself, one
// byte long, so that nothing is ever skipped.
char32_t decode(const unsigned char *p, const unsigned char *end, int *length)
{
    const unsigned char b = p[0];
    int n = b < 0xC0 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : b < 0xF8 ? 3 : 0;
    if (n == 0 || end - p <= n) {
        *length = 1;
        return b;
    }
    char32_t c = b & (0x3F >> n);
    for (int i = 1; i <= n; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            *length = 1;
            return b;
        }
        c = (c << 6) | (p[i] & 0x3F);
    }
    *length = n + 1;
    return c;
}

void encode(char32_t c, QByteArray *out)
{
    if (c < 0x80) {
        out->append(char(c));
    } else if (c < 0x800) {
        out->append(char(0xC0 | (c >> 6)));
        out->append(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->append(char(0xE0 | (c >> 12)));
        out->append(char(0x80 | ((c >> 6) & 0x3F)));
        out->append(char(0x80 | (c & 0x3F)));
    } else {
        out->append(char(0xF0 | (c >> 18)));
        out->append(char(0x80 | ((c >> 12) & 0x3F)));
        out->append(char(0x80 | ((c >> 6) & 0x3F)));
        out->append(char(0x80 | (c & 0x3F)));
    }
}

void fold_ascii(const char *text, qint64 size, QByteArray *out)
{
    out->resize(int(size));
    char *to = out->data();
    for (qint64 i = 0; i < size; ++i)
        to[i] = char(kAsciiFold[static_cast<unsigned char>(text[i])]);
}

} // namespace

void fold_utf8(const char *utf8, qint64 size, QByteArray *out)
{
    const auto *p = reinterpret_cast<const unsigned char *>(utf8);
    const auto *end = p + size;
    while (p < end) {
        // Runs of ASCII go through the table.
        const unsigned char *run = p;
        while (run < end && *run < 0x80)
            ++run;
        if (run > p) {
            const int at = out->size();
            out->resize(at + int(run - p));
            char *to = out->data() + at;
            for (const unsigned char *q = p; q < run; ++q)
                *to++ = char(kAsciiFold[*q]);
            p = run;
            continue;
        }
        int length = 1;
        const char32_t c = decode(p, end, &length);
        if (length == 1) {
            out->append(char(*p)); // a stray byte stays as it is
        } else {
            encode(QChar::toCaseFolded(uint(c)), out);
        }
        p += length;
    }
}

SearchQuery::SearchQuery(const QString &text)
{
    // Words in order of length, longest first: a word that lies within a longer one adds nothing.
    std::vector<QByteArray> folded;
    // Words end at any white space, Unicode's included.
    QStringList words;
    QString current;
    for (const QChar c : text) {
        if (c.isSpace()) {
            if (!current.isEmpty())
                words.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty())
        words.append(current);
    for (const QString &word : words) {
        const QByteArray utf8 = word.toUtf8();
        QByteArray f;
        fold_utf8(utf8.constData(), utf8.size(), &f);
        folded.push_back(f);
    }
    std::sort(folded.begin(), folded.end(), [](const QByteArray &a, const QByteArray &b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    for (const QByteArray &f : folded) {
        const bool implied = std::any_of(m_words.begin(), m_words.end(),
                                         [&](const Word &longer) { return longer.folded.contains(f); });
        if (implied)
            continue;
        const bool ascii = std::all_of(f.begin(), f.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        m_words.push_back({f, ascii, f.contains('k') || f.contains('s')});
    }
}

bool SearchQuery::matches(const char *utf8, qint64 size) const
{
    if (m_words.empty())
        return true;
    // An ASCII word is found in the text folded by the ASCII table alone, unless the text holds
    // one of the two wide characters that fold to an ASCII letter of the word.
    bool ascii_is_enough = true;
    for (const Word &word : m_words) {
        if (!word.ascii
            || (word.folds_from_wide
                && (contains_bytes(utf8, size, kKelvin, 3) || contains_bytes(utf8, size, kLongS, 2)))) {
            ascii_is_enough = false;
            break;
        }
    }
    thread_local QByteArray folded;
    folded.clear();
    if (ascii_is_enough)
        fold_ascii(utf8, size, &folded);
    else
        fold_utf8(utf8, size, &folded);
    for (const Word &word : m_words) {
        if (!contains_bytes(folded.constData(), folded.size(), word.folded.constData(),
                            std::size_t(word.folded.size())))
            return false;
    }
    return true;
}

bool SearchQuery::matches(const QString &text) const
{
    const QByteArray utf8 = text.toUtf8();
    return matches(utf8.constData(), utf8.size());
}

bool SearchQuery::contains(const SearchQuery &narrower) const
{
    return std::all_of(m_words.begin(), m_words.end(), [&](const Word &word) {
        return std::any_of(narrower.m_words.begin(), narrower.m_words.end(),
                           [&](const Word &longer) { return longer.folded.contains(word.folded); });
    });
}

} // namespace history
