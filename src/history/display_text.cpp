#include "display_text.h"

namespace history {

QString display_text(const QString &full_text, ViewMode mode)
{
    if (mode == ViewMode::Long)
        return full_text;

    constexpr int kMaxCodePoints = 70;
    QString one_line = full_text;
    one_line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    one_line.remove(QLatin1Char('\r'));

    // Walk code points so that a surrogate pair is counted once and never split.
    int code_points = 0;
    int i = 0;
    const int n = one_line.size();
    while (i < n && code_points < kMaxCodePoints) {
        const bool pair = one_line.at(i).isHighSurrogate() && i + 1 < n
            && one_line.at(i + 1).isLowSurrogate();
        i += pair ? 2 : 1;
        ++code_points;
    }
    if (i >= n)
        return one_line;
    return one_line.left(i) + QStringLiteral("...");
}

} // namespace history
