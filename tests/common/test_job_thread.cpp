#include "common/job_thread.h"

#include <QTest>

#include <future>
#include <new>
#include <stdexcept>

class TestJobThread : public QObject
{
    Q_OBJECT

private slots:
    void work_that_throws_does_not_end_the_thread();
};

void TestJobThread::work_that_throws_does_not_end_the_thread()
{
    JobThread thread;
    std::vector<int> ran;
    std::promise<void> last;
    thread.post([&] { ran.push_back(1); });
    thread.post([] { throw std::runtime_error("broken"); });
    thread.post([] { throw std::bad_alloc(); });
    thread.post([] { throw 42; });
    thread.post([&] {
        ran.push_back(2);
        last.set_value();
    });
    QVERIFY(last.get_future().wait_for(std::chrono::seconds(5)) == std::future_status::ready);
    QCOMPARE(ran, std::vector<int>({1, 2}));
}

QTEST_APPLESS_MAIN(TestJobThread)
#include "test_job_thread.moc"
