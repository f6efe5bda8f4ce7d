#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace history {

// What a search looks for: every word of the query, in any order, anywhere in an entry's full
// text, whatever the case. Words are separated by white space; each is matched literally (no
// patterns), control characters and all. Case is compared through Unicode's simple case folding
// (one character to one character, as QChar::toCaseFolded gives it): "STRASSE" does not find
// "Straße", "STRAßE" does; Greek and Cyrillic fold like Latin.
class SearchQuery
{
public:
    SearchQuery() = default;
    explicit SearchQuery(const QString &text);

    // No words: everything matches (an empty field shows the whole list).
    bool empty() const { return m_words.empty(); }
    // Whether `utf8` holds every word. `scratch` is a buffer the caller keeps from one call to
    // the next (one a thread), so that looking through many texts does not allocate for each.
    bool matches(const char *utf8, qint64 size, QByteArray *scratch) const;
    bool matches(const char *utf8, qint64 size) const;
    bool matches(const QString &text) const;
    // Whether everything this query finds is also found by `narrower` (each of these words lies
    // within one of its words): a search for it can look only among this one's results.
    bool contains(const SearchQuery &narrower) const;

private:
    struct Word {
        QByteArray folded;    // folded UTF-8
        bool ascii;           // only ASCII bytes
        bool folds_from_wide; // holds 'k' or 's', which characters beyond ASCII fold to
    };
    std::vector<Word> m_words;
};

// `utf8` with every character replaced by its simple case folding, as UTF-8, appended to *out.
void fold_utf8(const char *utf8, qint64 size, QByteArray *out);

} // namespace history
