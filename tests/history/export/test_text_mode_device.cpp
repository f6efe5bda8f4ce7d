// The line endings of the JSON and text exports: CR LF on Windows, LF elsewhere.
#include "history/export/text_mode_device.h"

#include <QBuffer>
#include <QTest>

using platform::Platform;

Q_DECLARE_METATYPE(Platform)

class TestTextModeDevice : public QObject
{
    Q_OBJECT

private slots:
    void bytes_data();
    void bytes();
    void writes_through_in_pieces_data();
    void writes_through_in_pieces();
    void refused_write_is_reported();
};

void TestTextModeDevice::bytes_data()
{
    QTest::addColumn<Platform>("platform");
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<QByteArray>("out");

    QTest::newRow("windows: each LF becomes CR LF")
        << Platform::Windows << QByteArray("[\n    \"a\"\n]") << QByteArray("[\r\n    \"a\"\r\n]");
    QTest::newRow("windows: CR LF in a text becomes CR CR LF")
        << Platform::Windows << QByteArray("a\r\nb") << QByteArray("a\r\r\nb");
    QTest::newRow("windows: a lone CR stays") << Platform::Windows << QByteArray("a\rb") << QByteArray("a\rb");
    QTest::newRow("windows: LF at both ends")
        << Platform::Windows << QByteArray("\n\nx\n") << QByteArray("\r\n\r\nx\r\n");
    QTest::newRow("windows: 8-bit bytes untouched")
        << Platform::Windows << QByteArray("\xe9\n\xff") << QByteArray("\xe9\r\n\xff");
    QTest::newRow("windows: empty") << Platform::Windows << QByteArray() << QByteArray();
    QTest::newRow("posix: unchanged") << Platform::Posix << QByteArray("a\r\nb\n") << QByteArray("a\r\nb\n");
}

void TestTextModeDevice::bytes()
{
    QFETCH(Platform, platform);
    QFETCH(QByteArray, in);
    QFETCH(QByteArray, out);
    QCOMPARE(exporting::text_mode_bytes(platform, in), out);
}

void TestTextModeDevice::writes_through_in_pieces_data()
{
    QTest::addColumn<Platform>("platform");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("windows") << Platform::Windows << QByteArray("one\r\ntwo\r\n\r\nthree");
    QTest::newRow("posix") << Platform::Posix << QByteArray("one\ntwo\n\nthree");
}

void TestTextModeDevice::writes_through_in_pieces()
{
    QFETCH(Platform, platform);
    QFETCH(QByteArray, expected);
    QBuffer file;
    QVERIFY(file.open(QIODevice::WriteOnly));
    exporting::TextModeDevice text(file, platform);
    // Pieces as the export hands them over, a line break at a piece's start and end included.
    for (const char *piece : {"one", "\ntwo\n", "\nthree"})
        QCOMPARE(text.write(piece), qint64(qstrlen(piece)));
    QCOMPARE(file.data(), expected);
}

void TestTextModeDevice::refused_write_is_reported()
{
    QBuffer read_only;
    read_only.setData("x");
    QVERIFY(read_only.open(QIODevice::ReadOnly));
    exporting::TextModeDevice text(read_only, Platform::Windows);
    QTest::ignoreMessage(QtWarningMsg, "QIODevice::write (QBuffer): ReadOnly device");
    QCOMPARE(text.write("a\nb"), qint64(-1));
}

QTEST_GUILESS_MAIN(TestTextModeDevice)
#include "test_text_mode_device.moc"
