#include "history/store/store_owner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMetaObject>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace history {

StoreOwner::StoreOwner(HistoryStore store, QObject *parent)
    : StoreOwner(std::move(store), Timing{}, Writer{}, parent)
{}

StoreOwner::StoreOwner(HistoryStore store, Timing timing, Writer writer, QObject *parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_timing(std::move(timing))
    , m_write(std::move(writer))
{
    if (!m_write) {
        m_write = [this](const QByteArray &utf8, Key *rowid, sqlite::Error *error, int busy_timeout_ms,
                         const std::atomic<bool> *give_up, const HistoryStore::Origin *origin,
                         std::optional<qint64> copied_at) {
            return m_store.save_text(utf8, rowid, error, busy_timeout_ms, give_up, origin, copied_at);
        };
    }
    qRegisterMetaType<history::Key>("history::Key");
    m_thread = std::thread([this] { loop(); });
    m_capture_thread = std::thread([this] { capture_loop(); });
}

StoreOwner::~StoreOwner()
{
    {
        // What the next start recovers is what the journal holds: the captures on their way go
        // there first.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closing = true;
    }
    m_capture_wake.notify_all();
    m_capture_thread.join();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_jobs_waiting = true; // a write waiting for a lock gives up now
    }
    m_wake.notify_all();
    m_thread.join();
    if (m_journal)
        m_journal->close();
    // Taken-over files with texts still in them are let go; the next start takes them again.
}

bool StoreOwner::open(sqlite::Error *error)
{
    m_opened = m_store.ensure_directory(error);
    if (m_opened) {
        m_store.make_private();
        m_opened = m_store.create_table(error);
    }
    return m_opened;
}

int StoreOwner::take_over_pending(QStringList *problems)
{
    auto journal = std::make_shared<PendingJournal>();
    QString error;
    if (journal->create(m_store.directory(), m_store.file_name(), &error)) {
        m_journal = journal;
    } else {
        problems->append(QStringLiteral("the file of pending texts in %1 could not be made (%2); texts are kept in "
                                        "memory until they are stored")
                             .arg(QDir::toNativeSeparators(m_store.directory()), error));
    }

    int taken = 0;
    for (PendingJournal::Orphan &orphan : PendingJournal::take_orphans(m_store.directory(), m_store.file_name())) {
        if (!orphan.problem.isEmpty())
            problems->append(orphan.problem);
        // Texts whose row was committed just before their instance ended (it had no time to
        // retire their records) are stored already.
        std::vector<qint64> stored;
        if (!orphan.texts.empty())
            m_store.stored_origins(orphan.texts.front().first.file, &stored, nullptr);
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto &text : orphan.texts) {
            if (std::find(stored.begin(), stored.end(), text.first.offset) != stored.end()) {
                if (orphan.journal && orphan.journal->retire(text.first))
                    m_finished_journals.push_back(text.first.file);
                continue;
            }
            Pending pending{m_next_key--, std::move(text.second), orphan.journal, text.first, m_next_seq++};
            m_last_queued = pending.key;
            if (!pending.journal && m_journal) {
                // The damaged file is kept as it was found: its texts move into this instance's.
                if (m_journal->append(pending.utf8, &pending.record, nullptr))
                    pending.journal = m_journal;
            }
            m_pending.push_back(std::move(pending));
            ++taken;
        }
    }
    // The names of files that are gone are of no use any more (those of running instances stay).
    QStringList existing;
    for (const QFileInfo &file : QDir(m_store.directory())
                                     .entryInfoList({m_store.file_name() + QStringLiteral(".pending-*")},
                                                    QDir::Files | QDir::Hidden | QDir::System)) {
        existing << file.fileName();
    }
    if (m_opened) // not while another program holds the store: it would only wait for it
        m_store.forget_origins_except(existing, nullptr);
    if (taken > 0)
        m_wake.notify_all();
    return taken;
}

void StoreOwner::append(const QString &text, std::function<void(Key)> journaled,
                        std::function<void(const QString &)> refused, std::function<void()> prepare,
                        std::optional<qint64> copied_at)
{
    auto arrival = std::make_shared<Arrival>();
    arrival->text = text; // shared, not copied
    arrival->prepare = std::move(prepare);
    arrival->copied_at = copied_at;
    arrival->journaled = std::move(journaled);
    arrival->refused = std::move(refused);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_arrivals.push_back(arrival);
        m_to_convert.push_back(std::move(arrival));
        ++m_converting;
    }
    m_capture_wake.notify_all();
}

QString StoreOwner::memory_refusal()
{
    return QStringLiteral("the copied text is too large to hold in memory; it was not kept");
}

bool StoreOwner::convert(const QString &text, QByteArray *utf8, QString *refusal) const
{
    const auto too_large = [&](qint64 bytes) {
        *refusal = QStringLiteral("the copied text (%1 bytes) is larger than the history store can hold (at most %2 "
                                  "bytes); it was not kept")
                       .arg(bytes)
                       .arg(m_timing.max_text_bytes);
        return false;
    };
    // Every character takes at least one byte.
    if (qint64(text.size()) > m_timing.max_text_bytes)
        return too_large(text.size());
    try {
        *utf8 = text.toUtf8();
    } catch (const std::bad_alloc &) {
        return too_large(qint64(text.size()));
    }
    if (qint64(utf8->size()) > m_timing.max_text_bytes)
        return too_large(utf8->size());
    return true;
}

void StoreOwner::capture_loop()
{
    for (;;) {
        std::shared_ptr<Arrival> next;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_capture_wake.wait(lock, [this] { return !m_to_convert.empty() || m_closing; });
            if (m_to_convert.empty())
                return; // closing, and every capture is through
            next = std::move(m_to_convert.front());
            m_to_convert.pop_front();
        }
        take_in(*next);
    }
}

void StoreOwner::take_in(Arrival &arrival)
{
    QString text = std::move(arrival.text);
    std::function<void()> prepare = std::move(arrival.prepare);
    std::optional<Pending> pending;
    QString refusal;
    try {
        QByteArray utf8;
        if (convert(text, &utf8, &refusal)) {
            pending = Pending{0, std::move(utf8), nullptr, {}, 0};
            pending->copied_at = arrival.copied_at;
            std::shared_ptr<PendingJournal> journal;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                renew_journal_locked();
                journal = m_journal;
            }
            if (journal && journal->append(pending->utf8, &pending->record, nullptr))
                pending->journal = journal;
            // Without a journal (a full disk, a folder that cannot be written) the text still
            // waits in memory for the store; only an end of the program before that loses it.
            if (prepare)
                prepare();
            std::lock_guard<std::mutex> lock(m_mutex);
            if (pending->journal && pending->journal != m_journal && m_journal) {
                // The store's thread made a new file meanwhile: the text goes there too.
                PendingJournal::Record record;
                if (m_journal->append(pending->utf8, &record, nullptr)) {
                    pending->journal->retire(pending->record);
                    pending->journal = m_journal;
                    pending->record = record;
                }
            }
        }
    } catch (const std::bad_alloc &) {
        // What reached the journal stays there, for the next start.
        pending.reset();
        refusal = memory_refusal();
    }
    // The capture thread lets go of its share of the text before the announcement.
    text = QString();
    prepare = nullptr;

    {
        std::lock_guard<std::mutex> lock(m_mutex);
        arrival.state = pending ? Arrival::State::Journaled : Arrival::State::Refused;
        arrival.pending = std::move(pending);
        arrival.refusal = refusal;
        --m_converting;
        // Posted before drain() can queue the write: the announcement reaches this object's
        // thread before the store's answer does.
        report([this] { settle(); });
    }
    m_converted.notify_all();
}

void StoreOwner::settle()
{
    // A callback that turned the event loop would come here again: the outer call goes on.
    if (m_settling)
        return;
    m_settling = true;
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{m_settling};
    for (;;) {
        std::shared_ptr<Arrival> arrival;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_arrivals.empty() || m_arrivals.front()->state == Arrival::State::Converting)
                break;
            arrival = m_arrivals.front();
            if (arrival->state == Arrival::State::Journaled && arrival->key == 0)
                arrival->key = m_next_key--;
        }
        QString refusal = arrival->refusal;
        if (arrival->state == Arrival::State::Journaled) {
            try {
                if (arrival->journaled)
                    arrival->journaled(arrival->key);
            } catch (const std::bad_alloc &) {
                // Refused like a text that memory could not hold; it stays in the journal.
                refusal = memory_refusal();
            }
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // drain() may have queued it already, from another thread.
            if (refusal.isEmpty() && !arrival->queued)
                queue_locked(*arrival);
            arrival->pending.reset();
            m_arrivals.pop_front();
        }
        m_wake.notify_all();
        if (!refusal.isEmpty() && arrival->refused)
            arrival->refused(refusal);
    }
}

void StoreOwner::queue_locked(Arrival &arrival)
{
    Pending pending = std::move(*arrival.pending);
    arrival.pending.reset();
    arrival.queued = true;
    pending.key = arrival.key;
    pending.seq = m_next_seq++;
    m_last_queued = pending.key;
    if (m_failing) {
        // Queued behind a write that fails: say so now rather than after every retry.
        pending.reported = true;
        report([this, key = pending.key, last_error = m_last_error] { emit write_failed(key, last_error, false); });
    }
    m_pending.push_back(std::move(pending));
}

void StoreOwner::post(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back({m_next_seq, std::move(job)});
        m_jobs_waiting = true;
    }
    m_wake.notify_all();
}

void StoreOwner::report(std::function<void()> on_owner_thread)
{
    QMetaObject::invokeMethod(this, std::move(on_owner_thread), Qt::QueuedConnection);
}

Key StoreOwner::resolve(Key key) const
{
    if (key >= 0)
        return key;
    const auto it = m_resolved.find(key);
    return it == m_resolved.end() ? key : it->second;
}

void StoreOwner::load(std::function<void(const Loaded &)> done)
{
    post([this, done = std::move(done)] {
        auto result = std::make_shared<Loaded>();
        const bool answered = sqlite::guard(
            [&] {
                // A store that could not be opened at start (another program held it) gets its
                // table now, should it lack one.
                if (!m_opened) {
                    sqlite::Error ignored;
                    m_opened = m_store.ensure_directory(&ignored) && m_store.create_table(&ignored);
                }
                std::optional<std::uint32_t> counter;
                m_store.change_counter(&counter, nullptr);
                if (m_mirror_valid && counter && *counter == m_mirror_counter + m_own_commits) {
                    result->keys = m_mirror;
                    result->ok = true;
                    result->unchanged = true;
                } else {
                    m_mirror_valid = false;
                    result->ok = m_store.load_rowids(&result->keys, &result->error);
                    m_mirror_valid = result->ok && counter.has_value();
                    if (m_mirror_valid) {
                        m_mirror = result->keys;
                        m_mirror_counter = *counter;
                        m_own_commits = 0;
                    }
                }
                std::lock_guard<std::mutex> lock(m_mutex);
                if (result->ok) {
                    for (const Pending &pending : m_pending)
                        result->keys.push_back(pending.key);
                }
                result->last_assigned = m_last_queued;
                return true;
            },
            &result->error);
        if (!answered) {
            result->ok = false;
            result->keys.clear();
        }
        report([done, result] { done(*result); });
    });
}

void StoreOwner::read_texts(std::vector<std::pair<Key, std::uint32_t>> entries, std::function<void(const Texts &)> done)
{
    post([this, entries = std::move(entries), done = std::move(done)] {
        auto result = std::make_shared<Texts>();
        result->ok = sqlite::guard(
            [&] {
                return read_entry_texts(entries.data(), entries.size(), pending_texts(), &result->texts,
                                        &result->error);
            },
            &result->error);
        report([done, result] { done(*result); });
    });
}

bool StoreOwner::read_entry_texts(const std::pair<Key, std::uint32_t> *entries, std::size_t count,
                                  const std::vector<std::pair<Key, QByteArray>> &pending,
                                  std::vector<std::optional<QByteArray>> *texts, sqlite::Error *error) const
{
    texts->assign(count, std::nullopt);
    std::vector<Key> rowids;
    std::vector<std::size_t> where;
    std::unordered_map<Key, const QByteArray *> waiting; // made when a capture is asked for
    {
        // Rows are stored on this thread only: nothing moves from `pending` to a rowid meanwhile.
        std::lock_guard<std::mutex> lock(m_mutex);
        for (std::size_t i = 0; i < count; ++i) {
            const Key key = resolve(entries[i].first);
            if (key >= 0) {
                rowids.push_back(key);
                where.push_back(i);
                continue;
            }
            if (waiting.empty()) {
                for (const auto &capture : pending)
                    waiting.emplace(capture.first, &capture.second);
            }
            const auto it = waiting.find(key);
            if (it != waiting.end())
                (*texts)[i] = *it->second;
        }
    }
    return m_store.read_texts(
        rowids,
        [&](std::size_t index, const QByteArray *utf8) {
            const std::size_t i = where[index];
            if (utf8 && (entries[i].second == 0 || fingerprint(*utf8) == entries[i].second))
                (*texts)[i] = *utf8;
            return true;
        },
        error);
}

bool StoreOwner::read_entry_times(const std::vector<Key> &keys, std::vector<std::optional<qint64>> *times,
                                  sqlite::Error *error, int busy_timeout_ms) const
{
    std::vector<std::optional<qint64>> found(keys.size());
    std::vector<Key> rowids;
    std::vector<std::size_t> where;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const Key key = resolve(keys[i]);
            if (key >= 0) {
                rowids.push_back(key);
                where.push_back(i);
                continue;
            }
            for (const Pending &pending : m_pending) {
                if (pending.key == key)
                    found[i] = pending.copied_at;
            }
            for (const std::shared_ptr<Arrival> &arrival : m_arrivals) {
                if (arrival->key == key && arrival->pending)
                    found[i] = arrival->pending->copied_at;
            }
        }
    }
    std::vector<std::optional<qint64>> stored;
    if (!m_store.read_times(rowids, &stored, error, busy_timeout_ms))
        return false;
    for (std::size_t i = 0; i < rowids.size(); ++i)
        found[where[i]] = stored[i];
    *times = std::move(found);
    return true;
}

void StoreOwner::remove(std::vector<std::pair<Key, std::uint32_t>> selected, std::function<void(const Removed &)> done,
                        std::optional<HistoryStore::Candidates> candidates,
                        std::shared_ptr<HistoryStore::Progress> progress)
{
    post([this, selected = std::move(selected), done = std::move(done), candidates = std::move(candidates), progress] {
        auto result = std::make_shared<Removed>();
        result->ok = sqlite::guard(
            [&] {
                std::vector<HistoryStore::Selected> chosen;
                const std::vector<std::pair<Key, QByteArray>> pending = pending_texts();
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    for (const auto &entry : selected) {
                        HistoryStore::Selected item{resolve(entry.first), entry.second, {}};
                        if (item.key < 0) {
                            for (const auto &capture : pending) {
                                if (capture.first == item.key)
                                    item.pending_text = capture.second;
                            }
                        }
                        chosen.push_back(std::move(item));
                    }
                }
                return m_store.delete_entries(chosen, pending, &result->deletion, &result->error,
                                              candidates ? &*candidates : nullptr, progress.get());
            },
            &result->error);
        if (result->ok)
            mirror_deleted(result->deletion.deleted_rows);
        if (result->ok && !result->deletion.cancelled.empty())
            cancel_pending(result->deletion.cancelled);
        report([done, result] { done(*result); });
    });
}

void StoreOwner::mirror_deleted(std::vector<Key> rows)
{
    if (!m_mirror_valid || rows.empty())
        return;
    std::sort(rows.begin(), rows.end());
    std::vector<Key> kept;
    kept.reserve(m_mirror.size());
    std::set_difference(m_mirror.begin(), m_mirror.end(), rows.begin(), rows.end(), std::back_inserter(kept));
    m_mirror = std::move(kept);
    ++m_own_commits; // the one commit that deleted them
}

void StoreOwner::cancel_pending(const std::vector<Key> &keys)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Key key : keys) {
        auto it = std::find_if(m_pending.begin(), m_pending.end(), [key](const Pending &p) { return p.key == key; });
        if (it == m_pending.end())
            continue;
        retire_locked(*it);
        m_pending.erase(it);
    }
    if (m_pending.empty()) {
        m_failing = false;
        m_drained.notify_all();
    }
}

void StoreOwner::plan_forgetting(qint64 keep_at_most, std::optional<qint64> copied_before,
                                 std::function<void(const Forgotten &)> done)
{
    post([this, keep_at_most, copied_before, done = std::move(done)] {
        auto result = std::make_shared<Forgotten>();
        result->ok = sqlite::guard(
            [&] {
                return m_store.rows_beyond_limits(keep_at_most, pending_count(), copied_before, &result->rows,
                                                  &result->error);
            },
            &result->error);
        report([done, result] { done(*result); });
    });
}

void StoreOwner::forget(std::vector<Key> rowids, std::function<void(const Forgotten &)> done)
{
    post([this, rowids = std::move(rowids), done = std::move(done)] {
        auto result = std::make_shared<Forgotten>();
        result->ok = sqlite::guard([&] { return m_store.forget_rows(rowids, &result->rows, &result->error); },
                                   &result->error);
        if (result->ok)
            mirror_deleted(result->rows);
        report([done, result] { done(*result); });
    });
}

void StoreOwner::clear(std::function<void(const Cleared &)> done, std::shared_ptr<HistoryStore::Progress> progress)
{
    Key kept_below;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        kept_below = m_last_queued;
    }
    post([this, kept_below, done = std::move(done), progress] {
        auto result = std::make_shared<Cleared>();
        result->kept_below = kept_below;
        // Captures announced before the clear was asked for are written first (unless writes
        // fail): those still pending now are deleted with the rows.
        result->ok = sqlite::guard(
            [&] { return m_store.clear(&result->rows, progress.get(), &result->error, &result->not_compacted); },
            &result->error);
        // Compacting moves the file's change counter by its own count.
        m_mirror_valid = false;
        if (result->ok) {
            for (const auto &capture : pending_texts()) {
                if (capture.first >= kept_below && capture.first < 0)
                    result->cancelled.push_back(capture.first);
            }
            cancel_pending(result->cancelled);
        }
        report([done, result] { done(*result); });
    });
}

void StoreOwner::run(StoreWork work)
{
    post([this, work = std::move(work)] { work(pending_texts()); });
}

int StoreOwner::pending_count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_pending.size() + m_arrivals.size());
}

int StoreOwner::arriving_count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_arrivals.size());
}

int StoreOwner::in_memory_only_count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto in_memory = [](const Pending &p) { return !p.journal; };
    return int(std::count_if(m_pending.begin(), m_pending.end(), in_memory)
               + std::count_if(m_arrivals.begin(), m_arrivals.end(), [&](const std::shared_ptr<Arrival> &arrival) {
                     return arrival->pending && in_memory(*arrival->pending);
                 }));
}

bool StoreOwner::in_memory_only(Key key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::any_of(m_pending.begin(), m_pending.end(),
                       [key](const Pending &p) { return p.key == key && !p.journal; });
}

Key StoreOwner::stored_key(Key key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return resolve(key);
}

std::optional<QByteArray> StoreOwner::pending_text(Key key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Pending &pending : m_pending) {
        if (pending.key == key)
            return pending.utf8;
    }
    return std::nullopt;
}

std::vector<std::pair<Key, QByteArray>> StoreOwner::pending_texts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::pair<Key, QByteArray>> texts;
    texts.reserve(m_pending.size());
    for (const Pending &pending : m_pending)
        texts.emplace_back(pending.key, pending.utf8);
    return texts;
}

void StoreOwner::hurry()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only for the texts in hand: asked with none pending (a session end that is then
        // cancelled), it would outlast that ending and undo the back-off of later failures.
        m_hurry = !m_pending.empty() || !m_arrivals.empty();
        m_next_retry = std::chrono::steady_clock::now();
    }
    m_wake.notify_all();
}

bool StoreOwner::drain(int timeout_ms)
{
    hurry();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::unique_lock<std::mutex> lock(m_mutex);
    // The captures on the capture thread reach the journal first; then the writes of all that
    // are not announced yet are queued, in capture order, with their keys.
    m_converted.wait_until(lock, deadline, [this] { return m_converting == 0; });
    for (const std::shared_ptr<Arrival> &arrival : m_arrivals) {
        if (arrival->state != Arrival::State::Journaled || arrival->queued)
            continue;
        if (arrival->key == 0)
            arrival->key = m_next_key--;
        queue_locked(*arrival);
    }
    m_wake.notify_all();
    return m_drained.wait_until(lock, deadline, [this] { return m_pending.empty() && m_converting == 0; });
}

void StoreOwner::renew_journal_locked()
{
    if (!m_journal || !m_journal->is_removed())
        return;
    sqlite::Error folder_error;
    auto fresh = std::make_shared<PendingJournal>();
    QString error;
    if (!m_store.ensure_directory(&folder_error) || !fresh->create(m_store.directory(), m_store.file_name(), &error))
        return; // tried again at the next capture; the texts wait in memory meanwhile
    const auto move = [&](Pending &pending) {
        if (pending.journal && !pending.journal->is_removed())
            return; // a taken-over file that is still there keeps its text until it is stored
        PendingJournal::Record record;
        if (fresh->append(pending.utf8, &record, nullptr)) {
            pending.journal = fresh;
            pending.record = record;
        }
    };
    for (Pending &pending : m_pending)
        move(pending);
    // Those in the journal that wait for their announcement, too.
    for (const std::shared_ptr<Arrival> &arrival : m_arrivals) {
        if (arrival->pending)
            move(*arrival->pending);
    }
    m_journal->close();
    m_journal = fresh;
}

void StoreOwner::retire_locked(const Pending &pending)
{
    if (pending.journal && pending.journal->retire(pending.record))
        m_finished_journals.push_back(pending.record.file);
}

void StoreOwner::loop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        const bool retry_due = !m_pending.empty() && (!m_failing || now >= m_next_retry);
        if (m_stop)
            return;
        if (!m_jobs.empty()) {
            Job job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_jobs_waiting = !m_jobs.empty();
            const bool failing = m_failing;
            lock.unlock();
            // Captures taken before the job was asked for are written first, so that the job
            // sees them in the store. While writes fail, they wait for their next retry and
            // the job sees them among the pending ones.
            if (!failing)
                flush(job.barrier, false);
            // Each job answers its own failures; what still escapes one must not end the thread
            // that holds every capture.
            sqlite::Error escaped;
            if (!sqlite::guard(
                    [&] {
                        job.run();
                        return true;
                    },
                    &escaped))
                std::fprintf(stderr, "snippora: work on the history store failed: %s\n", qPrintable(escaped.message));
            lock.lock();
            continue;
        }
        if (retry_due) {
            lock.unlock();
            flush(UINT64_MAX, true);
            lock.lock();
            continue;
        }
        if (!m_pending.empty())
            m_wake.wait_until(lock, m_next_retry);
        else
            m_wake.wait(lock);
    }
}

bool StoreOwner::flush(std::uint64_t barrier, bool interruptible)
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_pending.empty() || m_pending.front().seq >= barrier || m_stop)
                return true;
            if (interruptible && m_jobs_waiting)
                return true; // the job goes first; the write follows right after it
        }
        if (!write_front(interruptible))
            return false;
    }
}

bool StoreOwner::write_front(bool interruptible)
{
    QByteArray utf8;
    Key key;
    int budget;
    std::optional<HistoryStore::Origin> origin;
    std::optional<qint64> copied_at;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const Pending &front = m_pending.front();
        utf8 = front.utf8;
        key = front.key;
        copied_at = front.copied_at;
        if (front.journal)
            origin = HistoryStore::Origin{front.record.file, front.record.offset, m_finished_journals};
        // The first write of a text may wait for another connection's lock as long as any store
        // operation does (in several goes when jobs come in between); retries only briefly, since
        // they come again. Before a job only briefly too: the job waits for the lock itself.
        budget = front.reported ? m_timing.retry_busy_ms : std::max(0, m_timing.first_busy_ms - int(front.waited_ms));
        if (!interruptible)
            budget = std::min(budget, m_timing.retry_busy_ms);
    }

    QElapsedTimer timer;
    timer.start();
    Key rowid = 0;
    sqlite::Error error;
    const std::atomic<bool> *give_up = interruptible ? &m_jobs_waiting : nullptr;
    // A writer that throws has failed like one that says so: the text stays and is tried again.
    const auto write = [&] {
        return sqlite::guard(
            [&] { return m_write(utf8, &rowid, &error, budget, give_up, origin ? &*origin : nullptr, copied_at); },
            &error);
    };
    bool ok = write();
    if (!ok && error.code != SQLITE_BUSY && error.code != SQLITE_LOCKED) {
        // The folder or the file may have been removed while the program ran: make them again
        // (with the table) and try once more at once.
        m_mirror_valid = false;
        sqlite::Error ignored;
        if (m_store.ensure_directory(&ignored) && m_store.create_table(&ignored)) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                renew_journal_locked();
            }
            ok = write();
        }
    }
    const qint64 waited = timer.elapsed();

    std::unique_lock<std::mutex> lock(m_mutex);
    Pending &front = m_pending.front();
    if (ok) {
        if (m_mirror_valid) {
            m_mirror.push_back(rowid);
            ++m_own_commits;
        }
        const std::uint32_t print = fingerprint(utf8);
        if (origin) {
            // Their names are dropped from the store with this write.
            m_finished_journals.erase(m_finished_journals.begin(),
                                      m_finished_journals.begin() + origin->finished.size());
        }
        retire_locked(front);
        m_resolved.emplace(key, rowid);
        m_pending.pop_front();
        const bool resumed = m_failing;
        m_failing = false;
        m_failed_attempts = 0;
        m_hurry = m_hurry && (!m_pending.empty() || !m_arrivals.empty());
        if (m_pending.empty())
            m_drained.notify_all();
        lock.unlock();
        report([this, key, rowid, print, resumed] {
            emit stored(key, rowid, print);
            if (resumed)
                emit writes_resumed();
        });
        return true;
    }

    const bool busy = error.code == SQLITE_BUSY || error.code == SQLITE_LOCKED;
    front.waited_ms += waited;
    if (busy && !front.reported && front.waited_ms < m_timing.first_busy_ms) {
        // Given up early for a job that came in meanwhile: not a failure yet, and tried again
        // right after the job.
        m_next_retry = std::chrono::steady_clock::now();
        return false;
    }
    const bool episode_start = !m_failing;
    m_failing = true;
    m_last_error = error.message;
    const std::size_t step = std::min<std::size_t>(std::size_t(m_failed_attempts), m_timing.backoff_ms.size() - 1);
    ++m_failed_attempts;
    m_next_retry = std::chrono::steady_clock::now()
        + std::chrono::milliseconds(m_hurry ? std::min(m_timing.backoff_ms.front(), 100) : m_timing.backoff_ms[step]);
    if (!front.reported) {
        front.reported = true;
        const QString message = error.message;
        lock.unlock();
        report([this, key, message, episode_start] { emit write_failed(key, message, episode_start); });
    }
    return false;
}

} // namespace history
