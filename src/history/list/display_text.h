#pragma once

#include <QString>

namespace history {

enum class ViewMode { Long, Short };

// The texts of the view button's field `view_mode`, as the window keeps them.
QString view_mode_text(ViewMode mode);

// The text an entry shows for its full text. Long view: the full text unchanged. Short view: LF
// becomes a blank, CR is removed, and a result longer than 70 code points is cut to its first 70
// followed by "...".
QString display_text(const QString &full_text, ViewMode mode);

// What the long view paints: the full text, or, for a text longer than kPreviewChars characters
// or kPreviewLines lines, its beginning and a last line "[… N more characters]". Characters are
// code points; a character is never split.
constexpr int kPreviewChars = 2000;
constexpr int kPreviewLines = 30;
QString long_preview(const QString &full_text);

// Both texts an entry shows, made from its stored UTF-8 text while decoding only what is shown
// (the rest is only counted): a huge entry costs little more than a short one. For valid UTF-8
// they equal display_text(text, Short) and long_preview(text).
struct Shown {
    QString short_text;
    QString long_text;
};
Shown shown_texts(const char *utf8, qint64 size);
Shown shown_texts(const QString &full_text);

} // namespace history
