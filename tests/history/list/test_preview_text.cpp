#include "history/list/preview_text.h"

#include <QDateTime>
#include <QTest>

class TestPreviewText : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void copied_phrase_data();
    void copied_phrase();
    void preview_text_data();
    void preview_text();
};

namespace {

QDateTime local(int year, int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
}

} // namespace

void TestPreviewText::initTestCase()
{
    // Five and a half hours east of UTC, so that the day in UTC and the local one differ at times.
    qputenv("TZ", "XYZ-5:30");
    if (QDateTime(QDate(2026, 12, 15), QTime(0, 30), Qt::UTC).toLocalTime().time() != QTime(6, 0))
        qWarning("TZ is not followed here: the rows given in UTC compare within one time zone");
}

void TestPreviewText::copied_phrase_data()
{
    QTest::addColumn<QDateTime>("copied");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("expected");

    QTest::newRow("today, afternoon") << local(2026, 12, 15, 16, 40, 59) << local(2026, 12, 15, 18, 0)
                                      << "Copied today at 16:40";
    QTest::newRow("today, the first minute, hours with a leading zero")
        << local(2026, 12, 15, 0, 0) << local(2026, 12, 15, 23, 59, 59) << "Copied today at 00:00";
    QTest::newRow("today, the last minute")
        << local(2026, 12, 15, 23, 59, 59) << local(2026, 12, 15, 23, 59, 59) << "Copied today at 23:59";
    QTest::newRow("yesterday, a minute before midnight")
        << local(2026, 12, 14, 23, 59) << local(2026, 12, 15, 0, 0) << "Copied 14 December 2026";
    QTest::newRow("a day last year, no leading zero")
        << local(2025, 3, 3, 9, 5) << local(2026, 12, 15, 12, 0) << "Copied 3 March 2025";
    QTest::newRow("the same day and month last year")
        << local(2025, 12, 15, 12, 0) << local(2026, 12, 15, 12, 0) << "Copied 15 December 2025";
    QTest::newRow("a moment after now (the clock was set back)")
        << local(2026, 12, 16, 8, 0) << local(2026, 12, 15, 12, 0) << "Copied 16 December 2026";
    // Times come from the store in UTC: the day and the hour are those of the local clock.
    QTest::newRow("given in UTC, today in local time")
        << local(2026, 12, 15, 0, 30).toUTC() << local(2026, 12, 15, 12, 0) << "Copied today at 00:30";
    QTest::newRow("given in UTC, yesterday in local time")
        << local(2026, 12, 14, 23, 30).toUTC() << local(2026, 12, 15, 0, 10).toUTC() << "Copied 14 December 2026";
}

void TestPreviewText::copied_phrase()
{
    QFETCH(QDateTime, copied);
    QFETCH(QDateTime, now);
    QFETCH(QString, expected);
    QCOMPARE(history::copied_phrase(copied, now), expected);
}

void TestPreviewText::preview_text_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("bound");      // characters
    QTest::addColumn<qint64>("line_bound"); // characters of one line
    QTest::addColumn<QString>("shown");
    QTest::addColumn<qint64>("characters");
    QTest::addColumn<qint64>("lines");
    QTest::addColumn<qint64>("not_shown");

    const auto row = [](const char *name, const QString &text, qint64 bound, qint64 line_bound, const QString &shown,
                        qint64 characters, qint64 lines, qint64 not_shown) {
        QTest::newRow(name) << text << bound << line_bound << shown << characters << lines << not_shown;
    };
    row("empty", "", 5, 5, "", 0, 0, 0);
    row("one line", "abc", 5, 5, "abc", 3, 1, 0);
    row("a last line feed ends the last line", "a\nb\n", 10, 10, "a\nb\n", 4, 2, 0);
    row("empty lines count", "\n\nx", 10, 10, "\n\nx", 3, 3, 0);
    row("CR LF is one line break of two characters", "a\r\nb", 10, 10, "a\r\nb", 4, 2, 0);
    row("exactly the bound", "abcde", 5, 100, "abcde", 5, 1, 0);
    row("one over the bound", "abcdef", 5, 100, "abcde", 6, 1, 1);
    row("lines after the bound are counted", "ab\ncd\nef\n", 4, 100, "ab\nc", 9, 3, 5);
    row("characters are code points, never split", QString::fromUtf8("é日😀x😀"), 3, 100, QString::fromUtf8("é日😀"), 5, 1,
        2);
    row("a bound of nothing", "abc", 0, 100, "", 3, 1, 3);
    row("a line longer than the line bound ends the shown part", "abcdefgh\nxy", 100, 5, "abcde", 11, 2, 6);
    row("a line of exactly the line bound is shown whole", "abcde\nfghij", 100, 5, "abcde\nfghij", 11, 2, 0);
    row("CR LF after a line of the line bound", "abcde\r\nfghij\r\n", 100, 5, "abcde\r\nfghij\r\n", 14, 2, 0);
    row("the line bound counts from each line's start", "abc\nabcdefg", 100, 4, "abc\nabcd", 11, 2, 3);
    row("the line bound counts code points", QString::fromUtf8("éé😀é\néé"), 100, 3, QString::fromUtf8("éé😀"), 7, 2, 4);
}

void TestPreviewText::preview_text()
{
    QFETCH(QString, text);
    QFETCH(qint64, bound);
    QFETCH(qint64, line_bound);
    const QByteArray utf8 = text.toUtf8();
    const history::PreviewText preview = history::preview_text(utf8.constData(), utf8.size(),
                                                               history::PreviewBounds{bound, line_bound});
    QTEST(preview.shown, "shown");
    QTEST(preview.characters, "characters");
    QTEST(preview.lines, "lines");
    QTEST(preview.not_shown, "not_shown");
}

QTEST_GUILESS_MAIN(TestPreviewText)
#include "test_preview_text.moc"
