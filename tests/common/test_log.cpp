#include "common/log.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>

using namespace std::chrono;

class TestLog : public QObject
{
    Q_OBJECT

private slots:
    void record_format_data();
    void record_format();
    void appends_and_flushes_each_line();
};

namespace {

system_clock::time_point local_time(int y, int mo, int d, int h, int mi, int s, microseconds extra)
{
    const QDateTime when(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
    return system_clock::time_point(seconds(when.toSecsSinceEpoch())) + extra;
}

} // namespace

void TestLog::record_format_data()
{
    QTest::addColumn<qint64>("micros");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");

    QTest::newRow("example") << qint64(123000) << QString("Setting up UI.")
                             << QString("2024-03-03 14:05:09,123 - INFO - Setting up UI.");
    QTest::newRow("half second") << qint64(500000) << QString("x") << QString("2024-03-03 14:05:09,500 - INFO - x");
    QTest::newRow("never carried") << qint64(999600) << QString("x") << QString("2024-03-03 14:05:09,999 - INFO - x");
    QTest::newRow("leading zeros") << qint64(7999) << QString("x") << QString("2024-03-03 14:05:09,007 - INFO - x");
    QTest::newRow("percent sign kept") << qint64(0) << QString("100% done %s")
                                       << QString("2024-03-03 14:05:09,000 - INFO - 100% done %s");
}

void TestLog::record_format()
{
    QFETCH(qint64, micros);
    QFETCH(QString, message);
    QFETCH(QString, expected);
    const auto when = local_time(2024, 3, 3, 14, 5, 9, microseconds(micros));
    QCOMPARE(logging::format_record(when, "INFO", message), expected);
}

void TestLog::appends_and_flushes_each_line()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("norlak-sp.log");
    {
        QFile existing(path);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("earlier line\n");
    }
    QVERIFY(logging::configure(path));
    logging::info("first");
    // Flushed at once: readable while the log is still open.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    logging::close();

    QCOMPARE(lines.size(), 3); // the earlier line, the record, and the empty rest after the last LF
    QCOMPARE(lines.at(0), QByteArray("earlier line"));
    // A record ends as a text line ends on the system: CR LF on Windows.
#if defined(Q_OS_WIN)
    const QString line_end = "\r";
#else
    const QString line_end;
#endif
    QVERIFY2(QRegularExpression(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} - INFO - first)" + line_end + "$")
                 .match(QString::fromLocal8Bit(lines.at(1)))
                 .hasMatch(),
             lines.at(1).constData());
    QVERIFY(lines.at(2).isEmpty());
}

QTEST_GUILESS_MAIN(TestLog)
#include "test_log.moc"
