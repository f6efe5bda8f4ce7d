#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// A thread of its own that runs posted work one piece after another, in the order posted. The
// program's background work runs on threads like this one and hands its results back to the
// window's thread through the event loop. Work should turn its own failures into answers; an
// exception that still leaves it is written to standard error, and the thread goes on with the
// next piece instead of ending the program.
class JobThread
{
public:
    JobThread();
    // Finishes the work in hand and drops what was not started.
    ~JobThread();
    JobThread(const JobThread &) = delete;
    JobThread &operator=(const JobThread &) = delete;

    void post(std::function<void()> work);

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_work;
    bool m_stop = false;
    std::thread m_thread;
};
