#include "history/display_text.h"

#include <QTest>

using history::ViewMode;

class TestDisplayText : public QObject
{
    Q_OBJECT

private slots:
    void short_view_data();
    void short_view();
    void long_view_is_the_full_text();
};

void TestDisplayText::short_view_data()
{
    QTest::addColumn<QString>("full");
    QTest::addColumn<QString>("expected");

    const QString seventy(70, 'a');
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // U+1F600, a surrogate pair

    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("70 kept") << seventy << seventy;
    QTest::newRow("71 cut") << seventy + "b" << seventy + "...";
    QTest::newRow("CR LF") << QString("a\r\nb") << QString("a b");
    QTest::newRow("lone CR removed") << QString("a\rb") << QString("ab");
    QTest::newRow("lone LF blank") << QString("a\nb") << QString("a b");
    QTest::newRow("72 with two CRs") << QString(35, 'x') + "\r" + QString(35, 'y') + "\r"
                                     << QString(35, 'x') + QString(35, 'y');
    QTest::newRow("CRs after the 70th") << seventy + "\r\r" << seventy;
    QTest::newRow("LF after the 70th") << seventy + "\n" << seventy + "...";
    QTest::newRow("lone surrogate kept") << QString("a") + QChar(0xD83D) << QString("a") + QChar(0xD83D);
    QTest::newRow("emoji at 70") << QString(69, 'a') + emoji + "bcde" << QString(69, 'a') + emoji + "...";
    QString seventy_emoji;
    for (int i = 0; i < 70; ++i)
        seventy_emoji += emoji;
    QTest::newRow("70 emoji kept") << seventy_emoji << seventy_emoji;
    QTest::newRow("71 emoji cut") << seventy_emoji + emoji << seventy_emoji + "...";
    QTest::newRow("tabs and U+2028 pass")
        << QString("a\tb") + QChar(0x2028) + "c" << QString("a\tb") + QChar(0x2028) + "c";
}

void TestDisplayText::short_view()
{
    QFETCH(QString, full);
    QFETCH(QString, expected);
    QCOMPARE(history::display_text(full, ViewMode::Short), expected);
}

void TestDisplayText::long_view_is_the_full_text()
{
    const QString text = QString("line 1\r\nline 2\n") + QString(200, 'z');
    QCOMPARE(history::display_text(text, ViewMode::Long), text);
}

QTEST_GUILESS_MAIN(TestDisplayText)
#include "test_display_text.moc"
