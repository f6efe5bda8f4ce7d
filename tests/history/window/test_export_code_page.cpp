// "Save All/Selected" on Windows, through the window's own save with scripted dialogs: plain text
// and JSON are written in the ANSI code page of the process, CSV in UTF-8, and a text with a
// character the code page cannot hold is refused with the window's message and nothing written.
// Under Wine the code page follows the locale of the environment; ctest runs this once per code
// page and says which one in SNIPPORA_EXPECTED_CODE_PAGE, so that a run that did not get it fails
// instead of quietly checking another table.
#include "common/dialogs.h"
#include "history/window/app.h"
#include "support/capture.h"
#include "support/history_window.h"
#include "support/scripted_dialogs.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <map>
#include <memory>
#include <vector>

#include <windows.h>

// What one code page makes of a row: the file's bytes, or the character the refusal names.
struct Outcome {
    QByteArray bytes;
    QString refused;
};
Q_DECLARE_METATYPE(Outcome)

class TestExportCodePage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void save_data();
    void save();

private:
    std::unique_ptr<ChannelCapture> m_capture;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
};

namespace {

const QString kJson = QStringLiteral("JSON Files (*.json)");
const QString kText = QStringLiteral("Text Files (*.txt)");
const QString kCsv = QStringLiteral("CSV Files (*.csv)");

Outcome written(const QByteArray &bytes)
{
    return {bytes, QString()};
}

Outcome refused(const char *character)
{
    return {QByteArray(), QString::fromUtf8(character)};
}

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

QByteArray read_file(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

// Every file in `folder`, temporary ones of a save included.
QStringList files_in(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

void TestExportCodePage::initTestCase()
{
    const QByteArray expected = qgetenv("SNIPPORA_EXPECTED_CODE_PAGE");
    if (expected.isEmpty())
        qInfo("No SNIPPORA_EXPECTED_CODE_PAGE: checking the table of code page %u, the one this process has", GetACP());
    else
        QCOMPARE(GetACP(), expected.toUInt());
}

void TestExportCodePage::init()
{
    m_capture = std::make_unique<ChannelCapture>();
    m_dialogs = std::make_unique<ScriptedDialogs>();
}

void TestExportCodePage::cleanup()
{
    m_dialogs.reset();
    m_capture.reset();
}

void TestExportCodePage::save_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<Outcome>("outcome");

    // Text files end their lines in CR LF here; CSV rows do everywhere.
    struct Row {
        const char *name;
        QStringList texts;
        QString filter;
        std::map<UINT, Outcome> by_code_page;
    };
    // More than the megabyte the writer gathers before it hands anything to the file, so that the
    // refused last text comes after bytes that already went to the (temporary) file.
    const QStringList long_then_refused = {QString(400000, QChar(0xE9)), QString(400000, QChar(0xE9)),
                                           QString(400000, QChar(0xE9)), u("\xC5\x82 \xC3\xB1")};
    const QString lodz = u("\xC5\x81\xC3\xB3\x64\xC5\xBA"); // L stroke, o acute, d, z acute
    const std::vector<Row> rows = {
        {"e acute, text", {u("\xC3\xA9")}, kText, {{1252, written("\xE9")}, {1250, written("\xE9")}}},
        {"e acute, json",
         {u("\xC3\xA9")},
         kJson,
         {{1252, written("[\r\n    \"\xE9\"\r\n]")}, {1250, written("[\r\n    \"\xE9\"\r\n]")}}},
        {"e acute, csv is UTF-8",
         {u("\xC3\xA9")},
         kCsv,
         {{1252, written("\xC3\xA9\r\n")}, {1250, written("\xC3\xA9\r\n")}}},
        {"l stroke, text", {u("\xC5\x82")}, kText, {{1252, refused("\xC5\x82")}, {1250, written("\xB3")}}},
        {"l stroke, json",
         {u("\xC5\x82")},
         kJson,
         {{1252, refused("\xC5\x82")}, {1250, written("[\r\n    \"\xB3\"\r\n]")}}},
        {"l stroke, csv keeps what the code page cannot",
         {u("\xC5\x82")},
         kCsv,
         {{1252, written("\xC5\x82\r\n")}, {1250, written("\xC5\x82\r\n")}}},
        // One byte, two letters: 0xF1 is n tilde in 1252 and n acute in 1250.
        {"n tilde", {u("\xC3\xB1")}, kText, {{1252, written("\xF1")}, {1250, refused("\xC3\xB1")}}},
        {"n acute", {u("\xC5\x84")}, kText, {{1252, refused("\xC5\x84")}, {1250, written("\xF1")}}},
        // Not Latin-1: the byte is not the character's number.
        {"euro sign", {u("\xE2\x82\xAC")}, kText, {{1252, written("\x80")}, {1250, written("\x80")}}},
        // Windows has a look-alike for it ("a"), which must not be written in its place.
        {"a macron, only a look-alike",
         {u("\xC4\x81")},
         kText,
         {{1252, refused("\xC4\x81")}, {1250, refused("\xC4\x81")}}},
        {"a surrogate pair is named whole",
         {u("x\xF0\x9F\x98\x80")},
         kJson,
         {{1252, refused("\xF0\x9F\x98\x80")}, {1250, refused("\xF0\x9F\x98\x80")}}},
        {"two texts, text",
         {u("caf\xC3\xA9"), lodz},
         kText,
         {{1252, refused("\xC5\x81")}, {1250, written("caf\xE9\r\n\xA3\xF3\x64\x9F")}}},
        {"two texts, json",
         {u("caf\xC3\xA9"), lodz},
         kJson,
         {{1252, refused("\xC5\x81")}, {1250, written("[\r\n    \"caf\xE9\",\r\n    \"\xA3\xF3\x64\x9F\"\r\n]")}}},
        // The escapes are made before the text is encoded.
        {"json escapes beside code-page letters",
         {u("\xC3\xA9\t\"\\\xC5\x82")},
         kJson,
         {{1252, refused("\xC5\x82")}, {1250, written("[\r\n    \"\xE9\\t\\\"\\\\\xB3\"\r\n]")}}},
        // The first character the code page lacks is named: l stroke in 1252, n tilde in 1250.
        {"refused after more than a megabyte, text",
         long_then_refused,
         kText,
         {{1252, refused("\xC5\x82")}, {1250, refused("\xC3\xB1")}}},
        {"refused after more than a megabyte, json",
         long_then_refused,
         kJson,
         {{1252, refused("\xC5\x82")}, {1250, refused("\xC3\xB1")}}},
    };

    const UINT code_page = GetACP();
    int added = 0;
    for (const Row &row : rows) {
        const auto outcome = row.by_code_page.find(code_page);
        if (outcome == row.by_code_page.end())
            continue;
        QTest::newRow(row.name) << row.texts << row.filter << outcome->second;
        ++added;
    }
    if (added == 0)
        QSKIP(qPrintable(QStringLiteral("No cases for code page %1").arg(code_page)));
}

void TestExportCodePage::save()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, filter);
    QFETCH(Outcome, outcome);

    HistoryWindow window(texts);
    const QString folder = window.path(QStringLiteral("saves"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(QStringLiteral("export.out"));
    const auto save_all = [&] {
        Dialogs::reset();
        Dialogs::push_answer(QMessageBox::Yes); // all texts
        Dialogs::push_file_answer(path, filter);
        window->save_items();
    };

    if (outcome.refused.isEmpty()) {
        save_all();
        // The question and the file dialog, and no message.
        QVERIFY2(Dialogs::requests().size() == 2,
                 qPrintable(Dialogs::requests().isEmpty() ? QString("none") : Dialogs::requests().last().text));
        QCOMPARE(read_file(path), outcome.bytes);
        QCOMPARE(files_in(folder), QStringList{"export.out"});
        return;
    }

    const QString message = QStringLiteral("The text \"%1\" cannot be written in this system's encoding (windows-%2), "
                                           "so nothing was saved. Save as CSV, which keeps every character.")
                                .arg(outcome.refused)
                                .arg(GetACP());
    const auto check_refusal = [&] {
        QVERIFY2(Dialogs::requests().size() == 3, "no message: the file was saved");
        const Dialogs::Request warning = Dialogs::requests().last();
        QCOMPARE(warning.kind, QString("warning"));
        QCOMPARE(warning.title, QString("Save Items"));
        QCOMPARE(warning.text, message);
        QVERIFY(warning.has_parent);
    };

    // No file there: none is made, not even a temporary one left behind.
    save_all();
    check_refusal();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(files_in(folder), QStringList());

    // A file there: it keeps what it held.
    {
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        QCOMPARE(earlier.write("earlier"), qint64(7));
    }
    save_all();
    check_refusal();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(files_in(folder), QStringList{"export.out"});
    QCOMPARE(read_file(path), QByteArray("earlier"));
}

QTEST_MAIN(TestExportCodePage)
#include "test_export_code_page.moc"
