#include "history/store_writer.h"

namespace history {

StoreWriter::StoreWriter(HistoryStore store, QObject *parent)
    : QObject(parent)
    , m_store(std::move(store))
{
    m_thread = std::thread([this] { run(); });
}

StoreWriter::~StoreWriter()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void StoreWriter::append(const QString &text)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(text);
    }
    m_wake.notify_one();
}

void StoreWriter::wait_idle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && !m_writing; });
}

QStringList StoreWriter::take_errors()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::exchange(m_errors, {});
}

void StoreWriter::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty()) // stopping, and everything is written
            return;
        const QString text = std::move(m_queue.front());
        m_queue.pop_front();
        m_writing = true;
        lock.unlock();

        QString error;
        const bool ok = m_store.save_text(text, &error);

        lock.lock();
        m_writing = false;
        if (!ok)
            m_errors.append(error);
        if (m_queue.empty())
            m_idle.notify_all();
        if (!ok) {
            lock.unlock();
            emit failed();
            lock.lock();
        }
    }
}

} // namespace history
