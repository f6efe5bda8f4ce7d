#pragma once

#include "history/history_store.h"

#include <QObject>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace history {

// Appends captured texts to the history store on a thread of its own, in the order given, so
// that a large text or a slow disk never holds up the window. Anyone who reads or deletes rows
// first calls wait_idle(), so they always see every text captured before.
class StoreWriter : public QObject
{
    Q_OBJECT

public:
    explicit StoreWriter(HistoryStore store, QObject *parent = nullptr);
    // Writes whatever is still queued before it returns: nothing captured is lost at exit.
    ~StoreWriter() override;

    void append(const QString &text);
    // Returns once every text appended so far has been written (or has failed).
    void wait_idle();
    // The engine's messages of failed writes since the last call.
    QStringList take_errors();

signals:
    // A write failed; emitted on the writer's thread, so receivers get it queued.
    void failed();

private:
    void run();

    HistoryStore m_store;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<QString> m_queue;
    QStringList m_errors;
    bool m_writing = false;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace history
