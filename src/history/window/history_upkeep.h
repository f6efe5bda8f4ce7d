#pragma once

#include "history/store/history_store.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <vector>

class QSettings;
class QTimer;
class QWidget;

namespace history {

class HistoryCore;

// Keeps the history within the user's limits (see desktop/history_limits.h) and clears it on
// request.
//
// Forgetting runs once the first load has arrived and then every hour, and at once when the
// limits change: the rows beyond the limits are read on the store's thread, then deleted there
// in batches, each batch a job of its own, so that captures and commands go on in between; the
// window takes each batch's entries out of the list when it is not waiting for anything (a wait
// or a dialog may hold positions of the list). One log record per pass says how many entries
// went. Captures made meanwhile count as the newest entries and are never among them.
class HistoryUpkeep : public QObject
{
    Q_OBJECT

public:
    // How many rows one job deletes.
    static constexpr int kBatch = 2000;
    static constexpr int kPassIntervalMs = 60 * 60 * 1000;

    // `settings` gives the per-user settings file in force (null: no limits).
    HistoryUpkeep(HistoryCore *core, QWidget *window, std::function<QSettings *()> settings);

    // A pass now (or right after the one running), with the limits the settings hold now; before
    // the first load has arrived, nothing (the first pass follows it).
    void forget_beyond_limits();
    bool forgetting() const { return m_running; }

    // Asks, then deletes every entry, stored or not, and compacts the file; a wait with a
    // progress dialog and Cancel meanwhile.
    void clear_history();

    // The program ends: a clear under way is cancelled (it leaves the history as it was; once
    // its deletion is committed, its compaction is waited for), and no pass starts any more.
    void ending_begins();

signals:
    // A pass is over (whether it forgot anything or not).
    void pass_finished(qint64 forgotten);

private:
    void planned(quint64 generation, const std::vector<Key> &rows);
    void next_batch(quint64 generation);
    void apply(quint64 generation, std::vector<Key> rows);
    void finish(bool failed);

    HistoryCore *m_core;
    QWidget *m_window;
    std::function<QSettings *()> m_settings;
    QTimer *m_timer;
    bool m_started = false;
    bool m_running = false;
    bool m_again = false;
    quint64 m_generation = 0; // a clear ends the pass under way: its rows mean nothing after it
    bool m_ending = false;
    std::atomic<bool> *m_clear_cancel = nullptr; // of the clear under way
    std::vector<Key> m_plan;
    std::size_t m_next = 0;
    qint64 m_forgotten = 0;
};

} // namespace history
