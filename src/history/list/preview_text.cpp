#include "history/list/preview_text.h"

#include <QDateTime>

namespace history {

namespace {

bool continuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

} // namespace

QString copied_phrase(const QDateTime &copied, const QDateTime &now)
{
    // English month names whatever the system's language, as every other text of the program.
    static const char *const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
    const QDateTime local = copied.toLocalTime();
    const QDate day = local.date();
    if (day == now.toLocalTime().date())
        return QStringLiteral("Copied today at %1").arg(local.time().toString(QStringLiteral("HH:mm")));
    return QStringLiteral("Copied %1 %2 %3")
        .arg(day.day())
        .arg(QLatin1String(kMonths[day.month() - 1]))
        .arg(day.year());
}

PreviewText preview_text(const char *utf8, qint64 size, const PreviewBounds &bounds)
{
    PreviewText preview;
    qint64 shown_end = -1; // where the first character not shown begins, once known
    qint64 shown_characters = 0;
    qint64 in_line = 0;
    qint64 line_feeds = 0;
    for (qint64 i = 0; i < size; ++i) {
        const char byte = utf8[i];
        if (!continuation(byte)) {
            const bool line_end = byte == '\n' || byte == '\r';
            if (shown_end < 0
                && (preview.characters == bounds.characters || (in_line == bounds.line_characters && !line_end))) {
                shown_end = i;
                shown_characters = preview.characters;
            }
            ++preview.characters;
            in_line = byte == '\n' ? 0 : in_line + (line_end ? 0 : 1);
        }
        line_feeds += byte == '\n' ? 1 : 0;
    }
    if (shown_end < 0) {
        shown_end = size;
        shown_characters = preview.characters;
    }
    preview.shown = QString::fromUtf8(utf8, int(shown_end));
    preview.lines = size == 0 ? 0 : line_feeds + (utf8[size - 1] == '\n' ? 0 : 1);
    preview.not_shown = preview.characters - shown_characters;
    return preview;
}

} // namespace history
