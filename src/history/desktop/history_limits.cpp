#include "history/desktop/history_limits.h"

#include <QSettings>
#include <QVariant>

#include <algorithm>
#include <limits>

namespace history {

namespace {

// A whole number of at least 0; anything else (a text, a negative number) reads as no limit.
int limit_value(const QSettings &settings, const char *key)
{
    bool ok = false;
    const qlonglong value = settings.value(QString::fromLatin1(key)).toString().trimmed().toLongLong(&ok);
    if (!ok || value < 0)
        return 0;
    return int(std::min<qlonglong>(value, std::numeric_limits<int>::max()));
}

} // namespace

HistoryLimits read_history_limits(const QSettings &settings)
{
    HistoryLimits limits;
    limits.keep_at_most = limit_value(settings, kKeepAtMostKey);
    limits.forget_after_days = limit_value(settings, kForgetAfterDaysKey);
    return limits;
}

void write_history_limits(QSettings &settings, const HistoryLimits &limits)
{
    settings.setValue(QString::fromLatin1(kKeepAtMostKey), limits.keep_at_most);
    settings.setValue(QString::fromLatin1(kForgetAfterDaysKey), limits.forget_after_days);
}

} // namespace history
