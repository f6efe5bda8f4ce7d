#pragma once

#include "common/job_thread.h"
#include "history/store/history_store.h"
#include "history/store/text_search.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace history {

class StoreOwner;

// Searches the full texts of the history off the window's thread: the store is read in short
// reads (another program's writes are held up only briefly), on two threads that split the rows
// between them, and a newer search stops an older one at once. A query that narrows the last
// one (more letters typed) looks only at the last one's results.
class Searcher : public QObject
{
    Q_OBJECT

public:
    Searcher(HistoryStore store, const StoreOwner *owner, QObject *parent = nullptr);
    ~Searcher() override;

    struct Result {
        bool ok = true;
        sqlite::Error error;
        std::vector<Key> keys; // the matching entries' keys, ascending (captures not stored yet first)
    };
    // Calls `done` on this object's thread, unless a newer search or cancel() came first.
    void search(const SearchQuery &query, std::function<void(const Result &)> done);
    void cancel();
    // The list changed (a capture, a deletion, a reload): the next search looks at every row.
    void forget() { m_last_valid = false; }

private:
    struct Run;
    void finish(const std::shared_ptr<Run> &run);

    HistoryStore m_store;
    const StoreOwner *m_owner;
    std::atomic<quint64> m_current{0};
    // The last search that ran to its end, to narrow from.
    SearchQuery m_last_query;
    std::shared_ptr<const std::vector<Key>> m_last_keys;
    bool m_last_valid = false;
    JobThread m_threads[2];
};

} // namespace history
