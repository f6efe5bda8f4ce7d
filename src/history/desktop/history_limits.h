#pragma once

#include <QtGlobal>

class QSettings;

// How much history the user keeps, in the per-user settings file (see user_settings.h). Either
// limit may be off (0, or absent or unreadable in the file): the history then keeps everything.
namespace history {

// The newest entries kept; older ones beyond them are forgotten.
inline constexpr char kKeepAtMostKey[] = "history/keep_at_most";
// Entries copied more than this many days ago are forgotten.
inline constexpr char kForgetAfterDaysKey[] = "history/forget_after_days";

struct HistoryLimits {
    int keep_at_most = 0;
    int forget_after_days = 0;

    bool any() const { return keep_at_most > 0 || forget_after_days > 0; }
};

HistoryLimits read_history_limits(const QSettings &settings);
void write_history_limits(QSettings &settings, const HistoryLimits &limits);

} // namespace history
