#include "history/export_writers.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTextCodec>
#include <QUrl>

using exporting::Format;
Q_DECLARE_METATYPE(Format)

class TestExportWriters : public QObject
{
    Q_OBJECT

private slots:
    void json_document_data();
    void json_document();
    void json_reads_back();
    void text_document();
    void csv_document_data();
    void csv_document();
    void device_failure_is_reported();
    void format_for_filter_data();
    void format_for_filter();
    void mailto_address_data();
    void mailto_address();
};

void TestExportWriters::json_document_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty list") << QStringList{} << QString("[]");
    QTest::newRow("one text") << QStringList{"a"} << QString("[\n    \"a\"\n]");
    QTest::newRow("layout and empty text")
        << QStringList{"a", "", "b"} << QString("[\n    \"a\",\n    \"\",\n    \"b\"\n]");
    QTest::newRow("quote and backslash") << QStringList{"say \"C:\\x\""}
                                         << QString("[\n    \"say \\\"C:\\\\x\\\"\"\n]");
    QTest::newRow("short escapes") << QStringList{QString("\b\f\n\r\t")} << QString("[\n    \"\\b\\f\\n\\r\\t\"\n]");
    QTest::newRow("other controls lower-case") << QStringList{QString("\t") + QChar(0x1b) + QChar(0x01) + QChar(0x1f)}
                                               << QString("[\n    \"\\t\\u001b\\u0001\\u001f\"\n]");
    QTest::newRow("slash, DEL and non-ASCII unchanged")
        << QStringList{QString("a/b") + QChar(0x7f) + QString::fromUtf8("é日\xF0\x9F\x98\x80")}
        << QString("[\n    \"a/b") + QChar(0x7f) + QString::fromUtf8("é日\xF0\x9F\x98\x80") + "\"\n]";
}

void TestExportWriters::json_document()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, expected);
    QCOMPARE(exporting::json_document(texts), expected);
}

void TestExportWriters::json_reads_back()
{
    const QStringList texts = {"x", QString("multi\r\nline\ttab"), QString(),
                               QString::fromUtf8("ü \xF0\x9F\x98\x80 \"q\"")};
    const QJsonDocument doc = QJsonDocument::fromJson(exporting::json_document(texts).toUtf8());
    QVERIFY(doc.isArray());
    QStringList read;
    for (const QJsonValue &v : doc.array())
        read << v.toString();
    QCOMPARE(read, texts);
}

void TestExportWriters::text_document()
{
    QCOMPARE(exporting::text_document({}), QString());
    QCOMPARE(exporting::text_document({"a", "", "b\r\nc"}), QString("a\n\nb\r\nc"));
    QCOMPARE(exporting::text_document({""}), QString());
}

void TestExportWriters::csv_document_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("empty list") << QStringList{} << QByteArray();
    QTest::newRow("plain") << QStringList{"abc", "def"} << QByteArray("abc\r\ndef\r\n");
    QTest::newRow("empty field") << QStringList{""} << QByteArray("\"\"\r\n");
    QTest::newRow("comma") << QStringList{"a,b"} << QByteArray("\"a,b\"\r\n");
    QTest::newRow("quote doubled") << QStringList{"say \"hi\""} << QByteArray("\"say \"\"hi\"\"\"\r\n");
    QTest::newRow("line breaks") << QStringList{"a\r\nb", "c\nd"} << QByteArray("\"a\r\nb\"\r\n\"c\nd\"\r\n");
    QTest::newRow("spaces unquoted") << QStringList{"  lead and trail  "} << QByteArray("  lead and trail  \r\n");
    QTest::newRow("UTF-8 without BOM") << QStringList{QString::fromUtf8("é")} << QByteArray("\xC3\xA9\r\n");
}

void TestExportWriters::csv_document()
{
    QFETCH(QStringList, texts);
    QFETCH(QByteArray, expected);
    QCOMPARE(exporting::csv_document(texts), expected);
}

void TestExportWriters::device_failure_is_reported()
{
    QTextCodec *utf8 = QTextCodec::codecForName("UTF-8");
    for (const Format format : {Format::Json, Format::Text, Format::Csv}) {
        QBuffer unopened; // every write fails
        QString unencodable;
        QCOMPARE(exporting::write_document(unopened, format, {"a"}, utf8, &unencodable),
                 exporting::WriteResult::DeviceFailed);
    }
    QBuffer unopened;
    QString unencodable;
    QCOMPARE(exporting::write_document(unopened, Format::Json, QStringList(), utf8, &unencodable),
             exporting::WriteResult::DeviceFailed); // even "[]" must reach the device
}

void TestExportWriters::format_for_filter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<Format>("expected");
    QTest::newRow("json") << "JSON Files (*.json)" << Format::Json;
    QTest::newRow("text") << "Text Files (*.txt)" << Format::Text;
    QTest::newRow("csv") << "CSV Files (*.csv)" << Format::Csv;
    QTest::newRow("case-sensitive") << "json files" << Format::None;
    QTest::newRow("JSON wins over Text") << "Text JSON" << Format::Json;
    QTest::newRow("nothing chosen") << "" << Format::None;
}

void TestExportWriters::format_for_filter()
{
    QFETCH(QString, filter);
    QFETCH(Format, expected);
    QCOMPARE(exporting::format_for_filter(filter), expected);
}

void TestExportWriters::mailto_address_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("expected");
    const QString prefix = "mailto:?subject=Selected Items&body=";
    QTest::newRow("nothing selected") << QStringList{} << prefix;
    QTest::newRow("two entries") << QStringList{"x y", "1&2"} << prefix + "x%20y%0A1%262";
    QTest::newRow("unreserved kept, others encoded")
        << QStringList{"Az09-._~/?#%+"} << prefix + "Az09-._~%2F%3F%23%25%2B";
    QTest::newRow("UTF-8 bytes") << QStringList{QString::fromUtf8("é")} << prefix + "%C3%A9";
}

void TestExportWriters::mailto_address()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, expected);
    QCOMPARE(exporting::mailto_address(texts), expected);
}

QTEST_GUILESS_MAIN(TestExportWriters)
#include "test_export_writers.moc"
