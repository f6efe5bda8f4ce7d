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
