#include "history/list/store_reader.h"

#include "history/store/store_owner.h"

#include <QMetaObject>

#include <limits>
#include <memory>

namespace history {

namespace {

// The screen asks again soon enough; it must not wait behind another program's lock.
constexpr int kReadBusyMs = 200;

} // namespace

StoreReader::StoreReader(HistoryStore store, const StoreOwner *owner, QObject *parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_owner(owner)
{}

StoreReader::~StoreReader() = default;

void StoreReader::fetch(std::vector<Key> keys, std::function<void(const std::vector<Head> &)> done)
{
    m_thread.post([this, keys = std::move(keys), done = std::move(done)] {
        auto heads = std::make_shared<std::vector<Head>>(keys.size());
        // A read that fails in any way leaves every head unread: the list asks again later.
        const bool read = sqlite::guard(
            [&] {
                std::vector<Key> rowids;
                std::vector<std::size_t> where;
                for (std::size_t i = 0; i < keys.size(); ++i) {
                    Head &head = (*heads)[i];
                    head.key = keys[i];
                    const Key stored = m_owner->stored_key(keys[i]);
                    if (stored >= 0) {
                        rowids.push_back(stored);
                        where.push_back(i);
                    } else if (const auto text = m_owner->pending_text(stored)) {
                        head.state = Head::Found;
                        head.shown = shown_texts(text->constData(), text->size());
                        head.fingerprint = fingerprint(*text);
                    } else {
                        head.state = Head::Gone;
                    }
                }
                std::vector<Head> from_store(rowids.size());
                const bool ok = m_store.read_texts(
                    rowids,
                    [&](std::size_t index, const QByteArray *utf8) {
                        Head &head = from_store[index];
                        head.state = utf8 ? Head::Found : Head::Gone;
                        if (utf8) {
                            head.shown = shown_texts(utf8->constData(), utf8->size());
                            head.fingerprint = fingerprint(*utf8);
                        }
                        return true;
                    },
                    nullptr, kReadBusyMs);
                if (ok) {
                    for (std::size_t i = 0; i < rowids.size(); ++i) {
                        Head &head = (*heads)[where[i]];
                        head.state = from_store[i].state;
                        head.shown = std::move(from_store[i].shown);
                        head.fingerprint = from_store[i].fingerprint;
                    }
                }
                return true;
            },
            nullptr);
        if (!read) {
            for (std::size_t i = 0; i < keys.size(); ++i)
                (*heads)[i] = Head{keys[i], Head::Unread, {}, 0};
        }
        QMetaObject::invokeMethod(
            this, [done, heads] { done(*heads); }, Qt::QueuedConnection);
    });
}

void StoreReader::fingerprints(Key after, int limit, std::function<void(bool, const Prints &)> done)
{
    m_thread.post([this, after, limit, done = std::move(done)] {
        auto prints = std::make_shared<Prints>();
        Key last = after;
        const bool ok = sqlite::guard(
            [&] {
                return m_store.scan(
                    after, std::numeric_limits<Key>::max(), limit,
                    [&](Key rowid, const char *text, int size) {
                        prints->emplace_back(rowid, fingerprint(text, std::size_t(size)));
                        return true;
                    },
                    &last, nullptr, kReadBusyMs);
            },
            nullptr);
        QMetaObject::invokeMethod(
            this, [done, ok, prints] { done(ok, *prints); }, Qt::QueuedConnection);
    });
}

void StoreReader::times(std::vector<Key> keys, std::function<void(bool, const Times &)> done)
{
    m_thread.post([this, keys = std::move(keys), done = std::move(done)] {
        auto times = std::make_shared<Times>();
        const bool ok = sqlite::guard(
            [&] { return m_owner->read_entry_times(keys, times.get(), nullptr, kReadBusyMs); }, nullptr);
        QMetaObject::invokeMethod(
            this, [done, ok, times] { done(ok, *times); }, Qt::QueuedConnection);
    });
}

} // namespace history
