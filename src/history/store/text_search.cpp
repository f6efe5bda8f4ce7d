#include "history/store/text_search.h"

#include <QChar>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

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
    return std::string_view(haystack, std::size_t(size)).find(std::string_view(needle, length))
        != std::string_view::npos;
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

// Folds A-Z to a-z eight bytes at a time and leaves every other byte as it is: in each byte,
// A-Z are the values whose low seven bits reach 'A' but pass not 'Z' while the high bit is clear.
// Returns whether the text has any byte beyond ASCII.
bool fold_ascii(const char *text, qint64 size, QByteArray *out)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = kOnes * 0x80;
    constexpr std::uint64_t kLow7 = kOnes * 0x7F;
    out->resize(int(size));
    char *to = out->data();
    std::uint64_t seen = 0;
    qint64 i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, text + i, 8);
        seen |= w;
        const std::uint64_t low = w & kLow7;
        const std::uint64_t from_a = low + kOnes * (0x80 - 'A');
        const std::uint64_t past_z = low + kOnes * (0x7F - 'Z');
        w |= ((from_a ^ past_z) & ~w & kHigh) >> 2;
        std::memcpy(to + i, &w, 8);
    }
    for (; i < size; ++i) {
        seen |= static_cast<unsigned char>(text[i]);
        to[i] = char(kAsciiFold[static_cast<unsigned char>(text[i])]);
    }
    return (seen & kHigh) != 0;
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
    QByteArray scratch;
    return matches(utf8, size, &scratch);
}

bool SearchQuery::matches(const char *utf8, qint64 size, QByteArray *scratch) const
{
    if (m_words.empty())
        return true;
    // ASCII words are found in the text folded by the ASCII rule alone, unless the text holds
    // one of the two wide characters that fold to an ASCII letter of a word.
    const bool all_ascii = std::all_of(m_words.begin(), m_words.end(), [](const Word &word) { return word.ascii; });
    // Emptied with resize(0), which keeps the buffer: clear() would free it for every text. (Not
    // a thread_local: MinGW's runtime may free a thread's own storage before running the
    // destructors of its thread_local objects, and an ending search thread then crashed.)
    QByteArray &folded = *scratch;
    folded.resize(0);
    bool full = !all_ascii;
    if (all_ascii && fold_ascii(utf8, size, &folded)) {
        const bool folds_from_wide = std::any_of(m_words.begin(), m_words.end(),
                                                 [](const Word &word) { return word.folds_from_wide; });
        full = folds_from_wide && (contains_bytes(utf8, size, kKelvin, 3) || contains_bytes(utf8, size, kLongS, 2));
    }
    if (full) {
        folded.resize(0);
        fold_utf8(utf8, size, &folded);
    }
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
