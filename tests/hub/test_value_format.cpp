#include "hub/value_format.h"

#include <QTest>

using Json = nlohmann::ordered_json;

class TestValueFormat : public QObject
{
    Q_OBJECT

private slots:
    void string_form_data();
    void string_form();
    void printed_form_data();
    void printed_form();
};

// Values are given as JSON text, so numbers arrive with the types the JSON reader gives them.
void TestValueFormat::string_form_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");

    QTest::newRow("text") << QByteArray(R"("NORLAK:Snippora")") << "NORLAK:Snippora";
    QTest::newRow("text keeps backslashes") << QByteArray(R"("C:\\NORLAK\\x.exe")") << R"(C:\NORLAK\x.exe)";
    QTest::newRow("empty text") << QByteArray(R"("")") << "";
    QTest::newRow("text None") << QByteArray(R"("None")") << "None";
    QTest::newRow("null") << QByteArray("null") << "None";
    QTest::newRow("true") << QByteArray("true") << "True";
    QTest::newRow("false") << QByteArray("false") << "False";
    QTest::newRow("integer") << QByteArray("5") << "5";
    QTest::newRow("negative integer") << QByteArray("-42") << "-42";
    QTest::newRow("largest unsigned") << QByteArray("18446744073709551615") << "18446744073709551615";
    QTest::newRow("real with whole value") << QByteArray("2.0") << "2.0";
    QTest::newRow("zero real") << QByteArray("0.0") << "0.0";
    QTest::newRow("negative zero") << QByteArray("-0.0") << "-0.0";
    QTest::newRow("shortest round trip") << QByteArray("0.1") << "0.1";
    QTest::newRow("sum not exact") << QByteArray("0.30000000000000004") << "0.30000000000000004";
    QTest::newRow("fraction") << QByteArray("-123456.789") << "-123456.789";
    QTest::newRow("1e15 still plain") << QByteArray("1e15") << "1000000000000000.0";
    QTest::newRow("1e16 in exponent form") << QByteArray("1e16") << "1e+16";
    QTest::newRow("exponent with digits") << QByteArray("1.5E300") << "1.5e+300";
    QTest::newRow("1e-4 still plain") << QByteArray("0.0001") << "0.0001";
    QTest::newRow("1e-5 in exponent form") << QByteArray("0.00001") << "1e-05";
    QTest::newRow("small with digits") << QByteArray("-1.2345678901234e-7") << "-1.2345678901234e-07";
    QTest::newRow("array") << QByteArray(R"([1, "a"])") << "[1, 'a']";
}

void TestValueFormat::string_form()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    QCOMPARE(hub::string_form(Json::parse(json.toStdString())), expected);
}

void TestValueFormat::printed_form_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");

    QTest::newRow("record in answer order")
        << QByteArray(
               R"({"program_name": "NORLAK:Snippora", "program_id": 5, "exe_location": "C:\\Programs\\sp.exe", "tutorial_url": null, "about_url": true, "version_number": 2.0})")
        << R"({'program_name': 'NORLAK:Snippora', 'program_id': 5, 'exe_location': 'C:\\Programs\\sp.exe', 'tutorial_url': None, 'about_url': True, 'version_number': 2.0})";
    QTest::newRow("array") << QByteArray(R"([1, "a", null, false])") << "[1, 'a', None, False]";
    QTest::newRow("nested") << QByteArray(R"({"a": [{"b": {}}, []]})") << "{'a': [{'b': {}}, []]}";
    QTest::newRow("empty object") << QByteArray("{}") << "{}";
    QTest::newRow("whole text unchanged") << QByteArray(R"("C:\\x 'y'")") << R"(C:\x 'y')";
    QTest::newRow("quote and line feed escaped") << QByteArray(R"(["it's", "a\nb\tc"])") << R"(['it\'s', 'a\nb\tc'])";
    QTest::newRow("control character") << QByteArray(R"(["\u0001"])") << R"(['\x01'])";
    QTest::newRow("keys are quoted too") << QByteArray(R"({"a'b": 1})") << R"({'a\'b': 1})";
    QTest::newRow("non-ASCII kept") << QByteArray(R"(["Zoë"])") << QString::fromUtf8("['Zoë']");
}

void TestValueFormat::printed_form()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    QCOMPARE(hub::printed_form(Json::parse(json.toStdString())), expected);
}

QTEST_GUILESS_MAIN(TestValueFormat)
#include "test_value_format.moc"
