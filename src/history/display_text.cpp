#include "history/display_text.h"

namespace history {

QString display_text(const QString &full_text, ViewMode mode)
{
    if (mode == ViewMode::Long)
        return full_text;

    // Builds only the part that is shown, so that a huge entry costs no more than a short one.
    constexpr int kMaxCodePoints = 70;
    QString shown;
    int code_points = 0;
    int i = 0;
    const int n = full_text.size();
    const QChar *text = full_text.constData();
    for (; i < n && code_points < kMaxCodePoints; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r'))
            continue;
        if (c == QLatin1Char('\n')) {
            shown += QLatin1Char(' ');
        } else {
            shown += c;
            // A surrogate pair is one character: take its second half with it.
            if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate())
                shown += text[++i];
        }
        ++code_points;
    }
    // Carriage returns are dropped, so only another character makes the text longer than shown.
    for (; i < n; ++i) {
        if (text[i] != QLatin1Char('\r'))
            return shown + QStringLiteral("...");
    }
    return shown;
}

} // namespace history
