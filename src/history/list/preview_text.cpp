#include "history/list/preview_text.h"

#include <QDateTime>

#include <algorithm>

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

PreviewText preview_text(const char *utf8, qint64 size, qint64 bound)
{
    PreviewText preview;
    qint64 shown_end = size;
    qint64 line_feeds = 0;
    for (qint64 i = 0; i < size; ++i) {
        if (!continuation(utf8[i])) {
            if (preview.characters == bound)
                shown_end = i; // where the first character after the bound begins
            ++preview.characters;
        }
        line_feeds += utf8[i] == '\n' ? 1 : 0;
    }
    preview.shown = QString::fromUtf8(utf8, int(shown_end));
    preview.lines = size == 0 ? 0 : line_feeds + (utf8[size - 1] == '\n' ? 0 : 1);
    preview.not_shown = std::max<qint64>(0, preview.characters - bound);
    return preview;
}

} // namespace history
