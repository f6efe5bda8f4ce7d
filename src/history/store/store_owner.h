#pragma once

#include "history/store/history_store.h"
#include "history/store/pending_journal.h"

#include <QObject>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace history {

// The one owner of the history store. Everything that touches the store goes through it and runs
// on its thread, in the order asked: captured texts are appended in capture order, and a load, a
// read or a deletion asked for after a capture was announced (see append()) sees that capture
// (stored, or still pending when the store cannot be written). Results come back on the thread
// that owns this object, through its event loop, in the order the work was done.
//
// A captured text is never lost between its capture and its row: it goes to the journal (see
// PendingJournal) before anything else happens to it, a failed write is retried with a short
// back-off until it succeeds, and texts left behind by an instance that ended before writing them
// are written first at the next start. A store file deleted or replaced while running is made
// again with its table.
//
// A copy of many megabytes takes a while to convert and to write to the journal: that is done on
// a thread of its own, one capture after the other, so that the owner's thread (the window's)
// goes on answering meanwhile. A capture on that way is announced when it is in the journal; a
// load asked before that answers without it, and it follows the loaded rows like any later
// capture.
class StoreOwner : public QObject
{
    Q_OBJECT

public:
    struct Timing {
        int first_busy_ms = 5000; // how long a write waits for another connection's lock
        int retry_busy_ms = 250;  // how long each retry waits
        std::vector<int> backoff_ms{250, 500, 1000, 2000};
        qint64 max_text_bytes = 1000000000; // the engine's own limit for one value
    };

    // How a captured text is written: HistoryStore::save_text, or a stand-in that tests script
    // (failing, slow, recording the order).
    using Writer = std::function<bool(const QByteArray &utf8, Key *rowid, sqlite::Error *error, int busy_timeout_ms,
                                      const std::atomic<bool> *give_up, const HistoryStore::Origin *origin,
                                      std::optional<qint64> copied_at)>;

    explicit StoreOwner(HistoryStore store, QObject *parent = nullptr);
    StoreOwner(HistoryStore store, Timing timing, Writer writer = {}, QObject *parent = nullptr);
    // Stops the threads after the work in hand; captures on their way reach the journal first.
    // Texts not written yet stay in the journal and are written at the next start.
    ~StoreOwner() override;

    const HistoryStore &store() const { return m_store; }

    // Start-up, on the calling thread, before anything else: the folder and the table. False with
    // the engine's message when the store cannot be used; captures are kept all the same.
    bool open(sqlite::Error *error);
    // Then this instance's journal, and the texts of instances that ended before writing theirs,
    // queued to be written first, in order. Gives how many texts were taken over; problems (a
    // journal that cannot be made, a damaged file set aside) go to *problems, a line each.
    int take_over_pending(QStringList *problems);

    // Takes a captured text, to be converted and written to the journal on the capture thread.
    // Then, on this object's thread and in capture order, never before append() has returned:
    // `journaled` is called with the text's key (negative until its row is stored, see stored())
    // and right after it the text's write is queued: its announcement. Or a text that cannot be
    // kept (larger than the store can hold, or than memory) calls `refused` with the reason.
    // `prepare`, when given, runs on the capture thread once the text is in the journal: work on
    // the text that this object's thread should not wait for, done before `journaled` is called.
    // `copied_at`, when given, is stored with the row (see HistoryStore::save_text); the journal
    // does not keep it, so a text taken over at the next start has none.
    void append(const QString &text, std::function<void(Key)> journaled, std::function<void(const QString &)> refused,
                std::function<void()> prepare = {}, std::optional<qint64> copied_at = std::nullopt);
    // The reason given for a text that memory could not hold.
    static QString memory_refusal();

    struct Loaded {
        bool ok = false;
        sqlite::Error error;
        std::vector<Key> keys;  // the stored rows, ascending, then the pending captures
        Key last_assigned = 0;  // the newest capture key given out when this was read
        bool unchanged = false; // nobody else wrote to the store since the last load
    };
    void load(std::function<void(const Loaded &)> done);

    struct Texts {
        bool ok = false;
        sqlite::Error error;
        std::vector<std::optional<QByteArray>> texts; // nullopt: the row is gone or holds another text
    };
    // The full texts of entries; each (key, fingerprint); a fingerprint of 0 is not checked.
    void read_texts(std::vector<std::pair<Key, std::uint32_t>> entries, std::function<void(const Texts &)> done);
    // The same for work on the store's thread (run()), with the pending captures it was given:
    // *texts gets one text per entry, nullopt where the row is gone or holds another text.
    bool read_entry_texts(const std::pair<Key, std::uint32_t> *entries, std::size_t count,
                          const std::vector<std::pair<Key, QByteArray>> &pending,
                          std::vector<std::optional<QByteArray>> *texts, sqlite::Error *error) const;

    struct Removed {
        bool ok = false;
        sqlite::Error error;
        HistoryStore::Deletion deletion;
    };
    // `candidates`: where copies of the selected texts may stand (see HistoryStore::Candidates).
    void remove(std::vector<std::pair<Key, std::uint32_t>> selected, std::function<void(const Removed &)> done,
                std::optional<HistoryStore::Candidates> candidates = std::nullopt,
                std::shared_ptr<HistoryStore::Progress> progress = nullptr);

    // The history's limits (see HistoryStore::rows_beyond_limits): `plan_forgetting` gives the
    // rows beyond them, the captures not stored yet counted as the newest entries (they are never
    // among the rows); `forget` deletes a batch of those rows in one transaction and gives the
    // ones deleted. Rows stored later have larger rowids than any row still to be forgotten.
    struct Forgotten {
        bool ok = false;
        sqlite::Error error;
        std::vector<Key> rows;
    };
    void plan_forgetting(qint64 keep_at_most, std::optional<qint64> copied_before,
                         std::function<void(const Forgotten &)> done);
    void forget(std::vector<Key> rowids, std::function<void(const Forgotten &)> done);

    // Deletes every row of the store and every capture announced before this call that is not
    // stored yet (see HistoryStore::clear); captures announced later are kept, and their keys are
    // below `kept_below` until they are stored.
    struct Cleared {
        bool ok = false;
        sqlite::Error error;
        QString not_compacted;
        qint64 rows = 0;
        std::vector<Key> cancelled;
        Key kept_below = 0;
    };
    void clear(std::function<void(const Cleared &)> done, std::shared_ptr<HistoryStore::Progress> progress);

    // Runs `work` on the store's thread after everything asked before it, with the pending
    // captures (key, text) in capture order; for work that reads many rows at once (exports),
    // through store() and read_entry_texts(). `work` must not wait for other work of this object:
    // that work would wait for it.
    using StoreWork = std::function<void(const std::vector<std::pair<Key, QByteArray>> &)>;
    void run(StoreWork work);

    // When the entries were copied, one per key in that order (see HistoryStore::read_times):
    // captures not stored yet from memory, stored rows from the store. From any thread.
    bool read_entry_times(const std::vector<Key> &keys, std::vector<std::optional<qint64>> *times, sqlite::Error *error,
                          int busy_timeout_ms = sqlite::kBusyTimeoutMs) const;

    // Captures not stored yet, with those not announced yet.
    int pending_count() const;
    // Of those, the ones not announced yet: on the capture thread, or waiting for the event loop.
    int arriving_count() const;
    // Of those, the ones that no file of pending texts holds (it could not be written: a full
    // disk, a read-only folder): they live in memory only, and are lost if the program ends.
    int in_memory_only_count() const;
    // Whether that is so for this capture.
    bool in_memory_only(Key key) const;
    // For readers on other threads: a capture's rowid once it is stored (the key itself for a
    // stored row), and the text of one that is still pending.
    Key stored_key(Key key) const;
    std::optional<QByteArray> pending_text(Key key) const;
    // The captures not stored yet, (key, text) in capture order.
    std::vector<std::pair<Key, QByteArray>> pending_texts() const;
    // Retries pending writes at once from now on instead of backing off (the program is ending).
    void hurry();
    // Blocks until every pending text is stored or `timeout_ms` has passed; true when all are.
    // For endings that cannot run the event loop any more (the display connection is gone): the
    // captures still on the capture thread are waited for too, and their writes queued without
    // waiting for their announcements, which follow should the event loop turn again. May be
    // called from another thread.
    bool drain(int timeout_ms);

signals:
    // A capture reached the store.
    void stored(history::Key capture, history::Key rowid, quint32 fingerprint);
    // A capture could not be written (yet); it stays pending and is retried. `episode_start` is
    // true for the first failure after writes worked (one report per episode).
    void write_failed(history::Key capture, const QString &message, bool episode_start);
    // Writes work again after failing.
    void writes_resumed();

private:
    struct Pending {
        Key key;
        QByteArray utf8;
        std::shared_ptr<PendingJournal> journal;
        PendingJournal::Record record;
        std::uint64_t seq;
        qint64 waited_ms = 0;
        bool reported = false;
        std::optional<qint64> copied_at = std::nullopt;
    };
    struct Job {
        std::uint64_t barrier; // captures before this one are written first
        std::function<void()> run;
    };
    // A capture from append() until its announcement.
    struct Arrival {
        enum class State { Converting, Journaled, Refused };
        QString text;                  // the capture thread's, until converted
        std::function<void()> prepare; // the capture thread's
        std::optional<qint64> copied_at;
        std::function<void(Key)> journaled;
        std::function<void(const QString &)> refused;
        // The rest under m_mutex.
        State state = State::Converting;
        std::optional<Pending> pending; // once in the journal, until its write is queued
        QString refusal;
        Key key = 0; // given when announced, or when drain() queues the write first
        bool queued = false;
    };

    void post(std::function<void()> job);
    void loop();
    // The capture thread: converts and journals the captures one after the other.
    void capture_loop();
    void take_in(Arrival &arrival);
    // The text in UTF-8 when the store can hold it, or the reason why not.
    bool convert(const QString &text, QByteArray *utf8, QString *refusal) const;
    // On this object's thread: announces the captures that are through, in order.
    void settle();
    void queue_locked(Arrival &arrival);
    // Writes pending captures in order, those taken before `barrier`; false when one failed.
    bool flush(std::uint64_t barrier, bool interruptible);
    bool write_front(bool interruptible);
    void report(std::function<void()> on_owner_thread);
    Key resolve(Key key) const;
    void retire_locked(const Pending &pending);
    // Rows this owner's own commit deleted leave the mirror of the store's rowids (on the worker).
    void mirror_deleted(std::vector<Key> rows);
    // Captures deleted before they reached the store: they never will, and leave the journal.
    void cancel_pending(const std::vector<Key> &keys);
    // When this instance's file of pending texts was removed with its folder: a new file in the
    // folder made again, and the pending texts of removed files written to it.
    void renew_journal_locked();

    HistoryStore m_store;
    Timing m_timing;
    Writer m_write;
    std::shared_ptr<PendingJournal> m_journal;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_drained;
    std::deque<Pending> m_pending;
    std::deque<Job> m_jobs;
    std::deque<std::shared_ptr<Arrival>> m_arrivals; // not announced yet, in capture order
    std::deque<std::shared_ptr<Arrival>> m_to_convert;
    int m_converting = 0; // arrivals the capture thread has not finished
    std::condition_variable m_capture_wake;
    std::condition_variable m_converted;
    bool m_closing = false;
    bool m_settling = false;                 // settle() is running (on this object's thread only)
    std::unordered_map<Key, Key> m_resolved; // capture key -> rowid
    QStringList m_finished_journals;         // files of pending texts gone since the last write
    // The rowids the store held at the last load, kept up to date with this instance's own
    // writes, so that reloading a store that nobody else changed since does not read every row
    // again. Whether nobody else did the file's change counter tells: it has moved by exactly
    // the number of this instance's own commits. Used on the store's thread only.
    std::vector<Key> m_mirror;
    bool m_mirror_valid = false;
    std::atomic<bool> m_opened{false}; // the folder and the table were made
    std::uint32_t m_mirror_counter = 0;
    std::uint32_t m_own_commits = 0;
    std::uint64_t m_next_seq = 1;
    Key m_next_key = -1;
    Key m_last_queued = 0; // the newest capture handed to the queue
    bool m_failing = false;
    QString m_last_error;
    int m_failed_attempts = 0;
    std::chrono::steady_clock::time_point m_next_retry;
    bool m_hurry = false;
    bool m_stop = false;
    std::atomic<bool> m_jobs_waiting{false};
    std::thread m_thread;
    std::thread m_capture_thread;
};

} // namespace history
