#pragma once

#include <QString>

namespace history {

enum class ViewMode { Long, Short };

// The text an entry shows for its full text. Long view: the full text unchanged. Short view: LF
// becomes a blank, CR is removed, and a result longer than 70 code points is cut to its first 70
// followed by "...".
QString display_text(const QString &full_text, ViewMode mode);

} // namespace history
