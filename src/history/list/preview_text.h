#pragma once

#include <QString>

class QDateTime;

namespace history {

// When an entry was copied, as its tooltip and its preview say it: "Copied today at 16:40" for a
// moment of today, "Copied 3 March 2025" for any other day. Both moments are taken in local time;
// the clock has 24 hours.
QString copied_phrase(const QDateTime &copied, const QDateTime &now);

// What a preview shows of a full text: its first characters, up to a bound, and the counts of the
// whole. Characters are code points (a character is never split); lines are the line feeds, and
// one more when the text does not end with one (an empty text has none).
struct PreviewText {
    QString shown;
    qint64 characters = 0;
    qint64 lines = 0;
    qint64 not_shown = 0; // the characters after `shown`
};
// How much of a text the preview shows at most: a million characters open in a moment where a
// text of many megabytes would not. A line is laid out whole once any of it is on screen, at
// about a third of a millisecond per thousand characters: the shown part also ends where a line
// grows past `line_characters`.
struct PreviewBounds {
    qint64 characters = 1000000;
    qint64 line_characters = 100000;
};
// Made from the stored UTF-8 text, decoding only what is shown (the rest is only counted).
PreviewText preview_text(const char *utf8, qint64 size, const PreviewBounds &bounds = PreviewBounds());

} // namespace history
