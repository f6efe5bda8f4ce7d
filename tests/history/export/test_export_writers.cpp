#include "history/export/export_writers.h"
#include "history/export/system_codec.h"
#include "support/json_export_reference.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTextCodec>
#include <QUrl>

#include <clocale>

using exporting::Format;
using exporting::WriteResult;
Q_DECLARE_METATYPE(Format)
Q_DECLARE_METATYPE(WriteResult)

class TestExportWriters : public QObject
{
    Q_OBJECT

private slots:
    void json_document_data();
    void json_document();
    void json_reads_back();
    void json_writer_data();
    void json_writer();
    void text_writer_data();
    void text_writer();
    void cancelled_writer_stops();
    void no_substitution_codec_refuses_data();
    void no_substitution_codec_refuses();
    void csv_document_data();
    void csv_document();
    void device_failure_is_reported();
    void long_document_keeps_its_order();
    void device_full_midway_stops_reading();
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

namespace {

QString units(std::initializer_list<ushort> codes)
{
    QString s;
    for (const ushort c : codes)
        s += QChar(c);
    return s;
}

QString range(ushort first, ushort last)
{
    QString s;
    for (uint c = first; c <= last; ++c)
        s += QChar(ushort(c));
    return s;
}

QByteArray json_file(const QByteArray &inside)
{
    return "[\n    \"" + inside + "\"\n]";
}

} // namespace

// The writer against the serializer it replaced (tests/support/json_export_reference.cpp) and,
// where the bytes are worth spelling out, against literal bytes. A null `expected` means the
// reference alone decides.
void TestExportWriters::json_writer_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<bool>("text_mode");
    QTest::addColumn<WriteResult>("result");
    QTest::addColumn<QString>("unencodable");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray utf8 = "UTF-8";
    const QByteArray cp1252 = "Windows-1252";
    const auto written = [](const char *name, const QStringList &texts, const QByteArray &codec,
                            const QByteArray &expected) {
        QTest::newRow(name) << texts << codec << false << WriteResult::Written << QString() << expected;
    };
    const auto refused = [](const char *name, const QStringList &texts, const QByteArray &codec,
                            const QString &unencodable) {
        QTest::newRow(name) << texts << codec << false << WriteResult::Unencodable << unencodable << QByteArray();
    };

    written("empty list", {}, utf8, "[]");
    written("empty text", {""}, utf8, json_file(""));
    written("layout", {"a", "", "b"}, utf8, "[\n    \"a\",\n    \"\",\n    \"b\"\n]");
    const QByteArray control_escapes = "\\u0000\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r"
                                       "\\u000e\\u000f\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018"
                                       "\\u0019\\u001a\\u001b\\u001c\\u001d\\u001e\\u001f";
    written("every control character", {range(0x00, 0x1f)}, utf8, json_file(control_escapes));
    written("every control character, Windows-1252", {range(0x00, 0x1f)}, cp1252, json_file(control_escapes));
    written("controls between plain text", {QString("a") + QChar(0) + "b" + QChar(0x1f) + "c\td"}, utf8,
            json_file("a\\u0000b\\u001fc\\td"));
    written("quote and backslash", {"say \"C:\\x\"", "\\\\\"\""}, utf8,
            "[\n    \"say \\\"C:\\\\x\\\"\",\n    \"\\\\\\\\\\\"\\\"\"\n]");
    written("slash unchanged", {"a/b</c>"}, utf8, json_file("a/b</c>"));
    written("DEL unchanged", {units({'x', 0x7f, 'y'})}, utf8, json_file("x\x7fy"));
    written("U+0080..U+00FF as UTF-8", {units({0x80, 0x9f, 0xa0, 0xe9, 0xff})}, utf8,
            json_file("\xC2\x80\xC2\x9F\xC2\xA0\xC3\xA9\xC3\xBF"));
    written("U+0080..U+00FF whole range", {range(0x80, 0xff)}, utf8, QByteArray());
    QByteArray latin1_upper;
    for (int b = 0xa0; b <= 0xff; ++b)
        latin1_upper += char(b);
    written("U+00A0..U+00FF in Windows-1252", {range(0xa0, 0xff)}, cp1252, json_file(latin1_upper));
    written("Windows-1252 letters and escapes", {QString::fromUtf8("é\t") + QChar(0x1b) + QChar(0x20ac) + "\""}, cp1252,
            json_file("\xE9\\t\\u001b\x80\\\""));
    written("U+2028 and U+2029 unchanged", {units({0x2028, 'x', 0x2029})}, utf8,
            json_file("\xE2\x80\xA8x\xE2\x80\xA9"));
    written("astral characters", {QString::fromUtf8("\xF0\x9F\x98\x80\\\xF0\x90\x80\x80")}, utf8,
            json_file("\xF0\x9F\x98\x80\\\\\xF0\x90\x80\x80"));
    written("noncharacters unchanged", {units({0xfffe, 0xffff})}, utf8, json_file("\xEF\xBF\xBE\xEF\xBF\xBF"));
    // The search for escapes looks at several characters in one step: a hit in any place of a step,
    // texts of whole steps, and characters that only share a byte with the escaped ones or lie
    // above 0x7FFF.
    QStringList at_every_place;
    for (int i = 0; i < 34; ++i)
        at_every_place << QString(33, QLatin1Char('a')).insert(i, i % 2 ? QChar('"') : QChar(0x1f));
    written("escape in every place of a step", at_every_place, utf8, QByteArray());
    written("escape in every place of a step, Windows-1252", at_every_place, cp1252, QByteArray());
    // Each between plain characters, so that it falls in a different place of a step.
    const auto spread = [](std::initializer_list<ushort> codes) {
        QString s;
        for (const ushort c : codes)
            s += QString(5, QLatin1Char('x')) + QChar(c);
        return s + QString(16, QLatin1Char('x'));
    };
    const QByteArray x5(5, 'x');
    const QByteArray x16(16, 'x');
    written("characters that share a byte with the escaped ones",
            {spread({0x2200, 0x5c00, 0x0a00, 0x2022, 0xff3c, 0x8000, 0x801f, 0x8022, 0x805c, 0xffe0, 0x0122})}, utf8,
            json_file(x5 + "\xE2\x88\x80" + x5 + "\xE5\xB0\x80" + x5 + "\xE0\xA8\x80" + x5 + "\xE2\x80\xA2" + x5
                      + "\xEF\xBC\xBC" + x5 + "\xE8\x80\x80" + x5 + "\xE8\x80\x9F" + x5 + "\xE8\x80\xA2" + x5
                      + "\xE8\x81\x9C" + x5 + "\xEF\xBF\xA0" + x5 + "\xC4\xA2" + x16));
    written("characters that share a byte with the escaped ones, Windows-1252",
            {spread({0x2022, 0x2122, 0x201c, 0x201d, 0x0160, 0x20ac})}, cp1252,
            json_file(x5 + "\x95" + x5 + "\x99" + x5 + "\x93" + x5 + "\x94" + x5 + "\x8A" + x5 + "\x80" + x16));
    written("plain texts of whole steps", {QString(16, 'a'), QString(32, 'b'), QString(15, 'c') + QChar(0xe9)}, utf8,
            "[\n    \"" + QByteArray(16, 'a') + "\",\n    \"" + QByteArray(32, 'b') + "\",\n    \""
                + QByteArray(15, 'c') + "\xC3\xA9\"\n]");
    written("CR LF inside texts", {"a\r\nb", "\r\n"}, utf8, "[\n    \"a\\r\\nb\",\n    \"\\r\\n\"\n]");

    // Large texts and many small ones go through the writer's blocks of a megabyte.
    const QString large = QString("line \"quoted\"\r\n\t").repeated(100000) + QChar(0x1f);
    written("text larger than a block", {"before", large, "after"}, utf8, QByteArray());
    written("text larger than a block, Windows-1252", {large}, cp1252, QByteArray());
    QStringList many;
    for (int i = 0; i < 50000; ++i)
        many << QString("entry %1\n\"%2\"").arg(i).arg(QString(i % 40, QChar(0xe9)));
    written("many texts across blocks", many, utf8, QByteArray());

    QTest::newRow("text mode device") << QStringList{"a\r\nb", "c"} << utf8 << true << WriteResult::Written << QString()
                                      << QByteArray("[\n    \"a\\r\\nb\",\n    \"c\"\n]");

    // A lone surrogate has no form in either encoding. What is reported is what the refusal has
    // always named: from a high surrogate on, the two units it would pair with.
    refused("lone high surrogate at the end", {units({'x', 0xd800})}, utf8, units({0xd800}));
    refused("lone high surrogate before a letter", {units({'x', 0xd800, 'y'})}, utf8, units({0xd800, 'y'}));
    refused("lone high surrogate before a control", {units({0xd800, '\n'})}, utf8, units({0xd800, '\n'}));
    refused("lone low surrogate", {units({'x', 0xdc00, 'y'})}, utf8, units({0xdc00}));
    refused("two high surrogates, then a low", {units({0xd800, 0xd800, 0xdc00})}, utf8, units({0xd800, 0xd800}));
    refused("lone surrogate after written texts", {"ok", "\n", units({0xdbff})}, utf8, units({0xdbff}));
    refused("lone surrogate, Windows-1252", {units({'x', 0xdc00})}, cp1252, units({0xdc00}));
#if defined(Q_OS_WIN)
    // Qt's own Windows-1252 codec (Qt for Windows is built without ICU) reports a high surrogate at
    // the very end like any other lone one.
    refused("lone high surrogate at the end, Windows-1252",
            {units({'x', 0xd800}), units({'\n', 0xdbff}), QString("1234567") + QChar(0xd800)}, cp1252, units({0xd800}));
#else
    // ICU's Windows-1252 codec holds a high surrogate at the very end back without a word; the
    // export has always written '?' for it then.
    written("lone high surrogate at the end, Windows-1252",
            {units({'x', 0xd800}), units({'\n', 0xdbff}), QString("1234567") + QChar(0xd800)}, cp1252,
            "[\n    \"x?\",\n    \"\\n?\",\n    \"1234567?\"\n]");
#endif
    refused("not in Windows-1252", {"ok", QString::fromUtf8("a\n\"Ω日"), QString::fromUtf8("本")}, cp1252,
            QString::fromUtf8("Ω"));
    refused("astral not in Windows-1252", {QString::fromUtf8("\t\xF0\x9F\x98\x80")}, cp1252,
            QString::fromUtf8("\xF0\x9F\x98\x80"));
    refused("U+0080..U+00FF whole range, Windows-1252", {range(0x80, 0xff)}, cp1252, QString(QChar(0x80)));
}

void TestExportWriters::json_writer()
{
    QFETCH(QStringList, texts);
    QFETCH(QByteArray, codec);
    QFETCH(bool, text_mode);
    QFETCH(WriteResult, result);
    QFETCH(QString, unencodable);
    QFETCH(QByteArray, expected);

    QTextCodec *text_codec = QTextCodec::codecForName(codec);
    QVERIFY(text_codec);
    const QIODevice::OpenMode mode = text_mode ? QIODevice::WriteOnly | QIODevice::Text : QIODevice::WriteOnly;

    QBuffer ours;
    QVERIFY(ours.open(mode));
    QString our_unencodable;
    const WriteResult our_result = exporting::write_document(ours, Format::Json, texts, text_codec, &our_unencodable);

    QBuffer theirs;
    QVERIFY(theirs.open(mode));
    QString their_unencodable;
    const WriteResult their_result = reference::write_json(theirs, texts, text_codec, &their_unencodable);

    QCOMPARE(our_result, their_result);
    QCOMPARE(our_unencodable, their_unencodable);
    QCOMPARE(ours.data(), theirs.data());

    QCOMPARE(our_result, result);
    QCOMPARE(our_unencodable, unencodable);
    if (!expected.isNull()) {
#ifdef Q_OS_WIN
        if (text_mode)
            expected.replace("\n", "\r\n");
#endif
        QCOMPARE(ours.data(), expected);
    }
}

void TestExportWriters::text_writer_data()
{
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("empty list") << "UTF-8" << QStringList{} << QByteArray();
    QTest::newRow("one empty text") << "UTF-8" << QStringList{""} << QByteArray();
    QTest::newRow("joined by LF, CR LF inside kept")
        << "UTF-8" << QStringList{"a", "", "b\r\nc"} << QByteArray("a\n\nb\r\nc");
    QTest::newRow("empty text at the end") << "UTF-8" << QStringList{"a", ""} << QByteArray("a\n");
    QTest::newRow("system encoding") << "Windows-1252" << QStringList{QString::fromUtf8("é"), "x"}
                                     << QByteArray("\xE9\nx");
    QTest::newRow("UTF-8 system encoding")
        << "UTF-8" << QStringList{QString::fromUtf8("é日😀")} << QByteArray("\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80");
}

void TestExportWriters::text_writer()
{
    // The writer the program uses, as the window calls it.
    QFETCH(QString, codec);
    QFETCH(QStringList, texts);
    QFETCH(QByteArray, expected);
    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QString unencodable;
    QCOMPARE(exporting::write_document(buffer, Format::Text, texts, QTextCodec::codecForName(codec.toLatin1()),
                                       &unencodable),
             exporting::WriteResult::Written);
    QCOMPARE(buffer.data(), expected);
}

void TestExportWriters::no_substitution_codec_refuses_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected"); // the text file, or "refused: <character>"

    const QString l_stroke = QString::fromUtf8("ł");
    QTest::newRow("ASCII locale, ASCII text") << "C"
                                              << "plain" << QByteArray("plain");
    QTest::newRow("ASCII locale refuses, never best-fits") << "C"
                                                           << "a" + l_stroke + "b" << ("refused: " + l_stroke).toUtf8();
    QTest::newRow("ASCII locale, a pair named whole")
        << "C" << QString::fromUtf8("x😀") << QByteArray("refused: ") + QString::fromUtf8("😀").toUtf8();
    QTest::newRow("UTF-8 locale holds it") << "C.UTF-8"
                                           << "a" + l_stroke << QByteArray("a\xC5\x82");
    QTest::newRow("a lone surrogate is never held")
        << "C.UTF-8" << QString("a") + QChar(0xDC00) << QByteArray("refused: ") + QString(QChar(0xDC00)).toUtf8();
}

void TestExportWriters::no_substitution_codec_refuses()
{
    // The codec the Windows build uses for the ANSI code page, here over the locale's character
    // set: the same refusal, checked on this system.
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    const QByteArray saved = setlocale(LC_ALL, nullptr);
    if (!setlocale(LC_ALL, locale.toLatin1().constData()))
        QSKIP("locale not available");
    static exporting::NoSubstitutionCodec *codec = new exporting::NoSubstitutionCodec;
    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QString unencodable;
    const auto result = exporting::write_document(buffer, Format::Text, {text}, codec, &unencodable);
    setlocale(LC_ALL, saved.constData());
    if (expected.startsWith("refused: ")) {
        QCOMPARE(result, exporting::WriteResult::Unencodable);
        QCOMPARE(unencodable.toUtf8(), expected.mid(9));
    } else {
        QCOMPARE(result, exporting::WriteResult::Written);
        QCOMPARE(buffer.data(), expected);
    }
}

void TestExportWriters::cancelled_writer_stops()
{
    for (const Format format : {Format::Json, Format::Text, Format::Csv}) {
        QBuffer buffer;
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        std::atomic<bool> cancel{false};
        int handed = 0;
        const auto source = [&](QString *text) {
            if (handed == 3)
                cancel = true; // the user pressed Cancel while the fourth text was read
            *text = QString("text %1").arg(handed++);
            return handed < 1000;
        };
        QString unencodable;
        QCOMPARE(
            exporting::write_document(buffer, format, source, QTextCodec::codecForName("UTF-8"), &unencodable, &cancel),
            exporting::WriteResult::Cancelled);
        QCOMPARE(handed, 4);
    }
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

namespace {

// Takes `room` bytes, then refuses every write, as a full disk does.
class FullDevice : public QIODevice
{
public:
    explicit FullDevice(qint64 room)
        : m_room(room)
    {
        open(QIODevice::WriteOnly);
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 size) override
    {
        if (size > m_room)
            return -1;
        m_room -= size;
        return size;
    }

private:
    qint64 m_room;
};

} // namespace

void TestExportWriters::long_document_keeps_its_order()
{
    // More than the writer lets wait at once (32 MB), in texts from a few bytes to 200 KB, with
    // characters of every length: every text arrives whole and in its place.
    std::vector<QByteArray> texts;
    QByteArray expected;
    qint64 total = 0;
    for (int i = 0; total < (40 << 20); ++i) {
        const QByteArray unit = QString::fromUtf8("%1 é日😀 ").arg(i).toUtf8();
        const QByteArray text = unit.repeated(1 + (i * 7919) % (200 * 1024 / unit.size()));
        texts.push_back(text);
        expected += (i ? "\n" : "") + text;
        total += text.size();
    }
    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    std::size_t next = 0;
    QString unencodable;
    QCOMPARE(exporting::write_document_utf8(
                 buffer, Format::Text,
                 [&](QByteArray *text) {
                     if (next == texts.size())
                         return false;
                     *text = texts[next++];
                     return true;
                 },
                 QTextCodec::codecForName("UTF-8"), &unencodable),
             WriteResult::Written);
    QVERIFY(buffer.data() == expected);
}

void TestExportWriters::device_full_midway_stops_reading()
{
    // The device fills up after 3 MB of 100 MB: the failure is reported, and the texts are not
    // all read first.
    for (const Format format : {Format::Json, Format::Text, Format::Csv}) {
        FullDevice device(3 << 20);
        const QByteArray text(100 * 1024, 'x');
        int handed = 0;
        QString unencodable;
        QCOMPARE(exporting::write_document_utf8(
                     device, format,
                     [&](QByteArray *out) {
                         *out = text;
                         return ++handed <= 1000;
                     },
                     QTextCodec::codecForName("UTF-8"), &unencodable),
                 WriteResult::DeviceFailed);
        QVERIFY2(handed < 1000, qPrintable(QString::number(handed)));
    }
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
