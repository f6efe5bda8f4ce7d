#pragma once

#include <QString>

#include <optional>

class QMimeData;

namespace history {

// What a clipboard change gives to keep: the text exactly as the program that copied it held it,
// an empty text for a copy without text (an image), or nothing when the change is no copy at all.
//  - No copy: the clipboard has no owner any more (the program that owned it ended) or the owner
//    answered nothing (it changed again before it could answer); the content lists no format.
//  - On X11 (`x11`), the UTF8_STRING target when the owner offers it: GTK programs offer their
//    text/plain targets with CR LF line ends, UTF8_STRING as the program held it. Elsewhere, the
//    platform's plain text.
std::optional<QString> captured_text(const QMimeData *data, bool x11);

} // namespace history

namespace history {

// Copy-back marks what it puts on the clipboard with a format of the program's own, holding a
// token that names this write (the process and a count), so that the change it causes can be
// told from anyone else's copy however late, or whether at all, the system reports it.
// The clipboard content for `text`, marked with a new token; the token goes to *token.
QMimeData *marked_copy(const QString &text, QByteArray *token);
// Whether `data` carries the mark `token`.
bool carries_mark(const QMimeData *data, const QByteArray &token);

} // namespace history
