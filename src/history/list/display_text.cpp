#include "history/list/display_text.h"

namespace history {

namespace {

constexpr int kShortChars = 70;

bool continuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The byte offset after `count` code points that are not `skipped` (every byte counts when
// `skipped` is 0), starting at 0; `size` when the text has fewer.
qint64 after_code_points(const char *utf8, qint64 size, int count, char skipped, char stop_at_nth = 0, int nth = 0)
{
    int taken = 0;
    int stops = 0;
    for (qint64 i = 0; i < size; ++i) {
        if (continuation(utf8[i]) || (skipped && utf8[i] == skipped))
            continue;
        if (taken == count)
            return i;
        if (stop_at_nth && utf8[i] == stop_at_nth && ++stops == nth)
            return i;
        ++taken;
    }
    return size;
}

qint64 count_code_points(const char *utf8, qint64 size)
{
    qint64 n = 0;
    for (qint64 i = 0; i < size; ++i)
        n += continuation(utf8[i]) ? 0 : 1;
    return n;
}

QString more_line(qint64 rest)
{
    return QStringLiteral("\n[… %1 more characters]").arg(rest);
}

} // namespace

QString view_mode_text(ViewMode mode)
{
    return mode == ViewMode::Long ? QStringLiteral("long") : QStringLiteral("short");
}

QString display_text(const QString &full_text, ViewMode mode)
{
    if (mode == ViewMode::Long)
        return full_text;

    // Builds only the part that is shown, so that a huge entry costs no more than a short one.
    QString shown;
    int code_points = 0;
    int i = 0;
    const int n = full_text.size();
    const QChar *text = full_text.constData();
    for (; i < n && code_points < kShortChars; ++i) {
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

QString long_preview(const QString &full_text)
{
    // Only the shown part is looked at, however long the text is; the rest is only counted.
    const int n = full_text.size();
    const QChar *data = full_text.constData();
    int i = 0;
    int characters = 0;
    int line_breaks = 0;
    for (; i < n && characters < kPreviewChars; ++i, ++characters) {
        if (data[i] == QLatin1Char('\n') && ++line_breaks == kPreviewLines)
            break;
        if (data[i].isHighSurrogate() && i + 1 < n && data[i + 1].isLowSurrogate())
            ++i;
    }
    if (i >= n)
        return full_text;
    qint64 rest = 0;
    for (int j = i; j < n; ++j, ++rest) {
        if (data[j].isHighSurrogate() && j + 1 < n && data[j + 1].isLowSurrogate())
            ++j;
    }
    return full_text.left(i) + more_line(rest);
}

Shown shown_texts(const char *utf8, qint64 size)
{
    Shown shown;
    const qint64 short_end = after_code_points(utf8, size, kShortChars, '\r');
    shown.short_text = display_text(QString::fromUtf8(utf8, int(short_end)), ViewMode::Short);
    for (qint64 i = short_end; i < size; ++i) {
        if (utf8[i] != '\r') {
            shown.short_text += QStringLiteral("...");
            break;
        }
    }
    const qint64 long_end = after_code_points(utf8, size, kPreviewChars, 0, '\n', kPreviewLines);
    shown.long_text = QString::fromUtf8(utf8, int(long_end));
    if (long_end < size)
        shown.long_text += more_line(count_code_points(utf8 + long_end, size - long_end));
    return shown;
}

Shown shown_texts(const QString &full_text)
{
    return {display_text(full_text, ViewMode::Short), long_preview(full_text)};
}

} // namespace history
