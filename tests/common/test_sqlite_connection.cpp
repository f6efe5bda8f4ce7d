#include "common/sqlite_connection.h"

#include "support/capture.h"

#include <QTest>

class TestSqliteConnection : public QObject
{
    Q_OBJECT

private slots:
    void problem_line_is_the_error_line_data();
    void problem_line_is_the_error_line();
};

void TestSqliteConnection::problem_line_is_the_error_line_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("line");

    QTest::newRow("plain") << QString("the file of pending texts is damaged")
                           << QString("Database error: the file of pending texts is damaged");
    QTest::newRow("empty") << QString() << QString("Database error: ");
    QTest::newRow("non-ASCII") << QString::fromUtf8("café – 日本語 refused")
                               << QString::fromUtf8("Database error: café – 日本語 refused");
}

// People and scripts read one line for every failure of the store, whether the engine's or not:
// a problem is written exactly as an error is, on standard output only.
void TestSqliteConnection::problem_line_is_the_error_line()
{
    QFETCH(QString, message);
    QFETCH(QString, line);
    ChannelCapture capture;
    sqlite::report_error(message);
    sqlite::report_problem(message);
    QCOMPARE(capture.out, (QStringList{line, line}));
    QCOMPARE(capture.log, QStringList());
}

QTEST_GUILESS_MAIN(TestSqliteConnection)
#include "test_sqlite_connection.moc"
