#include "common/job_thread.h"

#include <cstdio>
#include <exception>

JobThread::JobThread()
    : m_thread([this] { run(); })
{}

JobThread::~JobThread()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_work.clear();
    }
    m_wake.notify_all();
    m_thread.join();
}

void JobThread::post(std::function<void()> work)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_work.push_back(std::move(work));
    }
    m_wake.notify_one();
}

void JobThread::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_work.empty(); });
        if (m_stop)
            return;
        std::function<void()> work = std::move(m_work.front());
        m_work.pop_front();
        lock.unlock();
        try {
            work();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "snippora: background work failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "snippora: background work failed\n");
        }
        lock.lock();
    }
}
