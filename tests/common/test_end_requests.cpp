#include "common/end_requests.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <unistd.h>

// Signals sent to this very process: the test ends the way the program would if a request were
// not caught (a test killed by SIGTERM fails as a crash).
class TestEndRequests : public QObject
{
    Q_OBJECT

private slots:
    void signals_arrive_as_requests_data();
    void signals_arrive_as_requests();
    void requests_after_the_end_began_are_ignored();
    void writing_to_a_pipe_nobody_reads_is_an_error_not_an_end();
};

void TestEndRequests::signals_arrive_as_requests_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("reason");
    QTest::newRow("SIGTERM") << int(SIGTERM) << QString("SIGTERM");
    QTest::newRow("SIGINT") << int(SIGINT) << QString("SIGINT");
    QTest::newRow("SIGHUP") << int(SIGHUP) << QString("SIGHUP");
}

void TestEndRequests::signals_arrive_as_requests()
{
    QFETCH(int, number);
    QFETCH(QString, reason);
    EndRequests ends({});
    QSignalSpy requested(&ends, &EndRequests::requested);
    std::raise(number);
    QVERIFY(requested.wait(5000));
    QCOMPARE(requested.size(), 1);
    QCOMPARE(requested.first().first().toString(), reason);
}

void TestEndRequests::requests_after_the_end_began_are_ignored()
{
    // The program's ending removes the object with its window; a second request that comes while
    // the rest closes must not end the process halfway.
    {
        EndRequests ends({});
    }
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction now {
        };
        QCOMPARE(::sigaction(number, nullptr, &now), 0);
        QVERIFY2(now.sa_handler == SIG_IGN, qPrintable(QString("signal %1 is not ignored").arg(number)));
        std::raise(number); // and the process goes on
    }
}

void TestEndRequests::writing_to_a_pipe_nobody_reads_is_an_error_not_an_end()
{
    EndRequests::ignore_broken_pipes();
    int fds[2];
    QCOMPARE(::pipe(fds), 0);
    ::close(fds[0]);
    errno = 0;
    QCOMPARE(::write(fds[1], "x", 1), ssize_t(-1));
    QCOMPARE(errno, EPIPE);
    ::close(fds[1]);
}

QTEST_MAIN(TestEndRequests)
#include "test_end_requests.moc"
