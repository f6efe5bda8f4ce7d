#include "history/list/display_text.h"

#include <QTest>

using history::ViewMode;

class TestDisplayText : public QObject
{
    Q_OBJECT

private slots:
    void short_view_data();
    void short_view();
    void long_view_is_the_full_text();
    void long_preview_data();
    void long_preview();
    void shown_from_utf8_data();
    void shown_from_utf8();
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

void TestDisplayText::long_preview_data()
{
    QTest::addColumn<QString>("full");
    QTest::addColumn<QString>("expected");

    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("short text unchanged") << QString("a\nb") << QString("a\nb");
    QTest::newRow("2000 characters unchanged") << QString(2000, 'x') << QString(2000, 'x');
    QTest::newRow("2005 characters") << QString(2005, 'x') << QString(2000, 'x') + "\n[… 5 more characters]";
    QTest::newRow("30 lines unchanged") << QString("l\n").repeated(29) + "l" << QString("l\n").repeated(29) + "l";
    QTest::newRow("32 lines") << QString("l\n").repeated(32)
                              << QString("l\n").repeated(29) + "l" + "\n[… 5 more characters]";
    QTest::newRow("an astral character counts once, never split")
        << QString(1999, 'x') + emoji + emoji + "tail" << QString(1999, 'x') + emoji + "\n[… 5 more characters]";
    QTest::newRow("empty") << QString() << QString();
}

void TestDisplayText::long_preview()
{
    QFETCH(QString, full);
    QFETCH(QString, expected);
    QCOMPARE(history::long_preview(full), expected);
}

void TestDisplayText::shown_from_utf8_data()
{
    QTest::addColumn<QString>("full");
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("empty") << QString();
    QTest::newRow("plain") << QString("plain text");
    QTest::newRow("CR LF lines") << QString("a\r\nb\r\n").repeated(40);
    QTest::newRow("71 characters") << QString(71, 'c');
    QTest::newRow("CRs only after the 70th") << QString(70, 'c') + QString(3000, '\r');
    QTest::newRow("CRs, then one more") << QString(70, 'c') + QString(3000, '\r') + "d";
    QTest::newRow("non-Latin") << QString::fromUtf8("Ελληνικά 日本語 עברית ").repeated(200);
    QTest::newRow("astral at the edges") << QString(69, 'e') + emoji.repeated(3000);
    QTest::newRow("many short lines") << QString("x\n").repeated(100);
}

void TestDisplayText::shown_from_utf8()
{
    // Made from the stored bytes, decoding only what is shown, the texts equal those made from
    // the whole text.
    QFETCH(QString, full);
    const QByteArray utf8 = full.toUtf8();
    const history::Shown shown = history::shown_texts(utf8.constData(), utf8.size());
    QCOMPARE(shown.short_text, history::display_text(full, ViewMode::Short));
    QCOMPARE(shown.long_text, history::long_preview(full));
}

QTEST_GUILESS_MAIN(TestDisplayText)
#include "test_display_text.moc"
