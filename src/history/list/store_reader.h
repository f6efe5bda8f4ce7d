#pragma once

#include "common/job_thread.h"
#include "history/list/display_text.h"
#include "history/store/history_store.h"

#include <QObject>

#include <functional>
#include <optional>
#include <vector>

namespace history {

class StoreOwner;

// Reads for the screen, on a thread of its own so that painting never waits for the store: the
// texts the list shows for the entries on screen. Reading needs no order with the owner's
// writes: a capture that is not stored yet is read from the owner's pending texts.
class StoreReader : public QObject
{
    Q_OBJECT

public:
    StoreReader(HistoryStore store, const StoreOwner *owner, QObject *parent = nullptr);
    ~StoreReader() override;

    struct Head {
        enum State { Unread, Found, Gone };
        Key key = 0;
        State state = Unread; // Unread: the store could not be read just now
        Shown shown;
        std::uint32_t fingerprint = 0;
    };
    // Calls `done` on this object's thread with one head per key, in order.
    void fetch(std::vector<Key> keys, std::function<void(const std::vector<Head> &)> done);

    // The fingerprints of up to `limit` rows after `after`, (rowid, fingerprint) ascending; false
    // when the store could not be read.
    using Prints = std::vector<std::pair<Key, std::uint32_t>>;
    void fingerprints(Key after, int limit, std::function<void(bool ok, const Prints &)> done);

    // When the entries of these keys were copied (see StoreOwner::read_entry_times), one per key
    // in order; false when the store could not be read.
    using Times = std::vector<std::optional<qint64>>;
    void times(std::vector<Key> keys, std::function<void(bool ok, const Times &)> done);

private:
    HistoryStore m_store;
    const StoreOwner *m_owner;
    JobThread m_thread;
};

} // namespace history
