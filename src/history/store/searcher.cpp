#include "history/store/searcher.h"

#include "history/store/store_owner.h"

#include <QMetaObject>

#include <algorithm>
#include <mutex>

namespace history {

namespace {

// Rows per read: each read holds the file's shared lock only this long.
constexpr int kChunk = 2000;

} // namespace

struct Searcher::Run {
    quint64 ticket;
    SearchQuery query;
    std::function<void(const Result &)> done;
    std::mutex mutex;
    int parts_left = 2;
    Result result;
};

Searcher::Searcher(HistoryStore store, const StoreOwner *owner, QObject *parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_owner(owner)
{}

Searcher::~Searcher()
{
    m_current = ~quint64(0); // everything in hand stops at its next row
}

void Searcher::cancel()
{
    ++m_current;
}

void Searcher::search(const SearchQuery &query, std::function<void(const Result &)> done)
{
    auto run = std::make_shared<Run>();
    run->ticket = ++m_current;
    run->query = query;
    run->done = std::move(done);

    // Captures not stored yet are few; the first part looks at them.
    auto pending = std::make_shared<std::vector<std::pair<Key, QByteArray>>>(m_owner->pending_texts());
    std::shared_ptr<const std::vector<Key>> narrow_from;
    if (m_last_valid && m_last_query.contains(query))
        narrow_from = m_last_keys;

    const auto stopped = [this, run] { return m_current.load() != run->ticket; };
    for (int part = 0; part < 2; ++part) {
        m_threads[part].post([this, run, part, pending, narrow_from, stopped] {
            std::vector<Key> found;
            QByteArray scratch;
            scratch.reserve(4096);
            sqlite::Error error;
            bool ok = true;
            // A read that fails in any way fails the search, which then says so.
            ok = sqlite::guard(
                [&] {
                    if (part == 0) {
                        for (const auto &capture : *pending) {
                            if (run->query.matches(capture.second.constData(), capture.second.size(), &scratch))
                                found.push_back(capture.first);
                        }
                    }
                    if (narrow_from) {
                        // Half of the earlier results each, read by rowid.
                        std::vector<Key> rowids;
                        for (Key key : *narrow_from) {
                            if (key >= 0)
                                rowids.push_back(key);
                        }
                        const std::size_t half = rowids.size() / 2;
                        std::vector<Key> mine(part == 0 ? rowids.begin() : rowids.begin() + long(half),
                                              part == 0 ? rowids.begin() + long(half) : rowids.end());
                        for (std::size_t start = 0; start < mine.size() && ok && !stopped(); start += kChunk) {
                            const std::vector<Key> chunk(mine.begin() + long(start),
                                                         mine.begin() + long(std::min(mine.size(), start + kChunk)));
                            ok = m_store.read_texts(
                                chunk,
                                [&](std::size_t index, const QByteArray *utf8) {
                                    if (utf8 && run->query.matches(utf8->constData(), utf8->size(), &scratch))
                                        found.push_back(chunk[index]);
                                    return !stopped();
                                },
                                &error);
                        }
                    } else {
                        Key last = 0;
                        ok = m_store.last_rowid(&last, &error);
                        const Key middle = last / 2;
                        Key after = part == 0 ? 0 : middle;
                        const Key upto = part == 0 ? middle : last;
                        while (ok && after < upto && !stopped()) {
                            Key seen = after;
                            ok = m_store.scan(
                                after, upto, kChunk,
                                [&](Key rowid, const char *text, int size) {
                                    if (run->query.matches(text, size, &scratch))
                                        found.push_back(rowid);
                                    return !stopped();
                                },
                                &seen, &error);
                            if (seen == after)
                                break; // nothing more in this part
                            after = seen;
                        }
                    }
                    return ok;
                },
                &error);
            if (stopped())
                return;
            std::lock_guard<std::mutex> lock(run->mutex);
            if (!ok && run->result.ok) {
                run->result.ok = false;
                run->result.error = error;
            }
            run->result.keys.insert(run->result.keys.end(), found.begin(), found.end());
            if (--run->parts_left == 0)
                QMetaObject::invokeMethod(
                    this, [this, run] { finish(run); }, Qt::QueuedConnection);
        });
    }
}

void Searcher::finish(const std::shared_ptr<Run> &run)
{
    if (m_current.load() != run->ticket)
        return;
    Result &result = run->result;
    // A capture that reached the store while the search ran is found under its rowid too.
    const std::size_t count = result.keys.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (result.keys[i] < 0) {
            const Key stored = m_owner->stored_key(result.keys[i]);
            if (stored >= 0)
                result.keys.push_back(stored);
        }
    }
    std::sort(result.keys.begin(), result.keys.end());
    result.keys.erase(std::unique(result.keys.begin(), result.keys.end()), result.keys.end());
    if (result.ok) {
        m_last_query = run->query;
        m_last_keys = std::make_shared<const std::vector<Key>>(result.keys);
        m_last_valid = true;
    }
    run->done(result);
}

} // namespace history
