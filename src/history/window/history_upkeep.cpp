#include "history/window/history_upkeep.h"

#include "common/dialogs.h"
#include "common/log.h"
#include "common/sqlite_connection.h"
#include "history/core/history_core.h"
#include "history/desktop/history_limits.h"
#include "history/list/history_model.h"
#include "history/window/busy_wait.h"

#include <QDateTime>
#include <QLocale>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <memory>

namespace history {

namespace {

constexpr qint64 kDayMs = 24 * 60 * 60 * 1000;
// How soon a batch that waits for the window to be free is tried again.
constexpr int kApplyRetryMs = 20;

QString count_text(qint64 count)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(count);
}

} // namespace

HistoryUpkeep::HistoryUpkeep(HistoryCore *core, QWidget *window, std::function<QSettings *()> settings)
    : QObject(window)
    , m_core(core)
    , m_window(window)
    , m_settings(std::move(settings))
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(kPassIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &HistoryUpkeep::forget_beyond_limits);
    // The first pass once the history is loaded: its entries are then those that go.
    connect(m_core, &HistoryCore::reloaded, this, [this] {
        if (m_started)
            return;
        m_started = true;
        m_timer->start();
        forget_beyond_limits();
    });
}

void HistoryUpkeep::forget_beyond_limits()
{
    if (m_running) {
        m_again = true;
        return;
    }
    QSettings *settings = m_settings ? m_settings() : nullptr;
    if (!settings || !m_started || m_ending)
        return;
    const HistoryLimits limits = read_history_limits(*settings);
    if (!limits.any())
        return;
    m_running = true;
    m_again = false;
    m_forgotten = 0;
    std::optional<qint64> copied_before;
    if (limits.forget_after_days > 0)
        copied_before = QDateTime::currentMSecsSinceEpoch() - qint64(limits.forget_after_days) * kDayMs;
    const quint64 generation = m_generation;
    m_core->owner()->plan_forgetting(limits.keep_at_most, copied_before,
                                     [this, generation](const StoreOwner::Forgotten &plan) {
                                         if (generation != m_generation)
                                             return;
                                         if (!plan.ok) {
                                             sqlite::report_error(plan.error.message);
                                             finish(true);
                                             return;
                                         }
                                         planned(generation, plan.rows);
                                     });
}

void HistoryUpkeep::planned(quint64 generation, const std::vector<Key> &rows)
{
    m_plan = rows;
    m_next = 0;
    next_batch(generation);
}

void HistoryUpkeep::next_batch(quint64 generation)
{
    if (m_next >= m_plan.size() || m_ending) {
        finish(false);
        return;
    }
    const std::size_t end = std::min(m_plan.size(), m_next + std::size_t(kBatch));
    std::vector<Key> batch(m_plan.begin() + std::ptrdiff_t(m_next), m_plan.begin() + std::ptrdiff_t(end));
    m_next = end;
    m_core->owner()->forget(std::move(batch), [this, generation](const StoreOwner::Forgotten &forgotten) {
        if (generation != m_generation)
            return;
        if (!forgotten.ok) {
            sqlite::report_error(forgotten.error.message);
            finish(true);
            return;
        }
        m_forgotten += qint64(forgotten.rows.size());
        apply(generation, forgotten.rows);
    });
}

void HistoryUpkeep::apply(quint64 generation, std::vector<Key> rows)
{
    if (generation != m_generation)
        return;
    // A wait or a dialog may hold positions of the list: the entries go once it is over. Rows
    // stored meanwhile have other rowids (see StoreOwner::forget).
    if (BusyWait::running() || Dialogs::any_open()) {
        QTimer::singleShot(kApplyRetryMs, this, [this, generation, rows = std::move(rows)]() mutable {
            apply(generation, std::move(rows));
        });
        return;
    }
    std::vector<int> positions = m_core->positions_of(rows);
    positions.erase(std::remove(positions.begin(), positions.end(), -1), positions.end());
    if (!positions.empty())
        m_core->apply_removal(positions, StoreOwner::Removed{});
    next_batch(generation);
}

void HistoryUpkeep::finish(bool failed)
{
    m_running = false;
    m_plan.clear();
    m_plan.shrink_to_fit();
    if (m_forgotten > 0)
        logging::info(QStringLiteral("Forgot %1 entries beyond the history's limits.").arg(count_text(m_forgotten)));
    emit pass_finished(m_forgotten);
    if (m_again && !failed)
        QTimer::singleShot(0, this, &HistoryUpkeep::forget_beyond_limits);
}

void HistoryUpkeep::clear_history()
{
    const auto answer = Dialogs::question(
        m_window, QStringLiteral("Clear History"),
        QStringLiteral("Delete every entry of the history? They cannot be brought back, and the database file is "
                       "overwritten so that none of the texts stay in it."),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes || m_ending)
        return;
    // A pass under way ends here; its batches already asked for are done before the clear.
    const bool was_running = m_running;
    ++m_generation;
    if (was_running) {
        m_again = false;
        finish(false);
    }

    bool done = false;
    StoreOwner::Cleared result;
    auto progress = std::make_shared<HistoryStore::Progress>();
    const int entries = m_core->model()->total();
    m_core->owner()->clear(
        [&](const StoreOwner::Cleared &cleared) {
            result = cleared;
            done = true;
            // Here, before the event loop turns again: a capture stored after the clear may take
            // the rowid of an entry it deleted.
            if (!cleared.ok)
                return;
            std::vector<int> positions;
            HistoryModel *model = m_core->model();
            for (int p = 0; p < model->total(); ++p) {
                if (model->key_at(p) >= cleared.kept_below)
                    positions.push_back(p);
            }
            m_core->apply_removal(positions, StoreOwner::Removed{});
        },
        progress);
    // The list keeps only the captures announced after the clear was asked for. Meanwhile:
    // painting, captures (kept after the clear) and, once the progress shows, Cancel.
    BusyWait wait;
    wait.parent = m_window;
    wait.title = QStringLiteral("Clear History");
    wait.label = QStringLiteral("Deleting %1 entries…").arg(count_text(entries));
    wait.total = entries;
    wait.done = &progress->done;
    wait.cancel = &progress->cancel;
    m_clear_cancel = &progress->cancel;
    wait.until([&] { return done; });
    m_clear_cancel = nullptr;
    if (!result.ok) {
        if (result.error.code != SQLITE_INTERRUPT) {
            sqlite::report_error(result.error.message);
            Dialogs::warning(
                m_window, QStringLiteral("Clear History"),
                QStringLiteral("The history could not be cleared (%1). It is still there.").arg(result.error.message));
        }
        return;
    }
    if (!result.not_compacted.isEmpty())
        sqlite::report_problem(QStringLiteral("the database file could not be compacted after clearing the history "
                                              "(%1); the deleted texts are overwritten in it all the same")
                                   .arg(result.not_compacted));
    logging::info(QStringLiteral("Cleared the history: deleted %1 entries.")
                      .arg(count_text(result.rows + qint64(result.cancelled.size()))));
}

void HistoryUpkeep::ending_begins()
{
    m_ending = true;
    m_timer->stop();
    if (m_clear_cancel)
        *m_clear_cancel = true;
}

} // namespace history
