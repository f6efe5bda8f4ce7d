#include "hub/hub_database.h"
#include "support/capture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

using hub::Json;

namespace {

// A row as text, with the storage class of each value, so that "5" and 5 look different.
QString typed_row(SQLite::Statement &query)
{
    QStringList cells;
    for (int i = 0; i < query.getColumnCount(); ++i) {
        const SQLite::Column c = query.getColumn(i);
        if (c.isNull())
            cells << "null";
        else if (c.isInteger())
            cells << QString("int:%1").arg(c.getInt64());
        else if (c.isFloat())
            cells << QString("real:%1").arg(c.getDouble());
        else
            cells << QString("text:") + QString::fromStdString(c.getString());
    }
    return cells.join('|');
}

Json record(int id, const char *name, const char *version)
{
    Json r = Json::object();
    r["program_id"] = id;
    r["program_name"] = name;
    r["version_number"] = version;
    r["install_date"] = "2024-01-01";
    r["last_update_date"] = nullptr;
    r["exe_location"] = "C:\\P\\sp.exe";
    r["file_locations"] = "C:\\P";
    r["program_product_page_url"] = "https://p";
    r["download_location"] = "https://d/sp.zip";
    r["tutorial_url"] = "https://t";
    r["about_url"] = "https://a";
    r["github_url"] = "https://g";
    return r;
}

} // namespace

namespace {

QStringList theme_names(const QString &db_path)
{
    QStringList names;
    QString error;
    if (!hub::fetch_theme_names(db_path, 5, &names, &error))
        qWarning() << error;
    return names;
}

} // namespace

class TestHubDatabase : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void first_start_creates_folders_file_and_tables();
    void existing_table_keeps_its_own_types();
    void file_in_place_of_the_folder();
    void is_active_values_data();
    void is_active_values();
    void names_in_byte_order_of_this_program_only();
    void element_program_id_is_ignored_and_keys_are_text();
    void bad_answer_leaves_table_as_it_was_data();
    void bad_answer_leaves_table_as_it_was();
    void answers_that_store_nothing_data();
    void answers_that_store_nothing();
    void lock_held_elsewhere_fails_after_waiting();
    void program_record_round_trip();
    void record_write_replaces_by_program_id_only();
    void record_with_nested_value_is_refused();
    void theme_names_without_file_or_table();

private:
    QStringList themes_rows() const;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_db_dir;
    QString m_db_path;
    QString m_fresh_dir;
    QString m_fresh_path;
};

void TestHubDatabase::init()
{
    // Every test starts with a hub database made as the start-up makes it; the tests of making
    // it use the folder "fresh" instead.
    m_dir = std::make_unique<QTemporaryDir>();
    m_db_dir = m_dir->filePath("NORLAK/DB");
    m_db_path = m_db_dir + "/MasterDB.db";
    m_fresh_dir = m_dir->filePath("fresh/NORLAK/DB");
    m_fresh_path = m_fresh_dir + "/MasterDB.db";
    QString error;
    QVERIFY2(hub::ensure_db_directory_exists(m_db_dir, &error), qPrintable(error));
    QVERIFY2(hub::create_tables(m_db_path, &error), qPrintable(error));
}

void TestHubDatabase::cleanup()
{
    m_dir.reset();
}

QStringList TestHubDatabase::themes_rows() const
{
    SQLite::Database db(m_db_path.toStdString());
    SQLite::Statement query(db, "SELECT * FROM themes ORDER BY rowid");
    QStringList rows;
    while (query.executeStep())
        rows << typed_row(query);
    return rows;
}

void TestHubDatabase::first_start_creates_folders_file_and_tables()
{
    QString error;
    QVERIFY2(hub::ensure_db_directory_exists(m_fresh_dir, &error), qPrintable(error));
    QVERIFY2(hub::create_tables(m_fresh_path, &error), qPrintable(error));
    QVERIFY(QFile::exists(m_fresh_path));

    SQLite::Database db(m_fresh_path.toStdString());
    const auto columns = [&db](const char *table) {
        SQLite::Statement query(db, std::string("PRAGMA table_info(") + table + ")");
        QStringList out;
        while (query.executeStep())
            out << QString("%1 %2%3").arg(query.getColumn(1).getText(), query.getColumn(2).getText(),
                                          query.getColumn(5).getInt() ? " PK" : "");
        return out.join(", ");
    };
    QCOMPARE(columns("program_info"),
             QString("program_id TEXT PK, program_name TEXT, version_number TEXT, install_date TEXT, "
                     "last_update_date TEXT, exe_location TEXT, file_locations TEXT, "
                     "program_product_page_url TEXT, download_location TEXT, tutorial_url TEXT, "
                     "about_url TEXT, github_url TEXT"));
    QCOMPARE(columns("themes"),
             QString("ThemeID TEXT PK, program_id TEXT, Name TEXT, CSSContent TEXT, IsActive INTEGER"));
    QCOMPARE(theme_names(m_fresh_path), QStringList());
    // A second start changes nothing.
    QVERIFY(hub::ensure_db_directory_exists(m_fresh_dir, &error));
    QVERIFY(hub::create_tables(m_fresh_path, &error));
}

void TestHubDatabase::existing_table_keeps_its_own_types()
{
    QVERIFY(hub::ensure_db_directory_exists(m_fresh_dir, nullptr));
    {
        SQLite::Database db(m_fresh_path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("CREATE TABLE themes (ThemeID INTEGER PRIMARY KEY, program_id INTEGER, Name TEXT, "
                "CSSContent TEXT, IsActive TEXT, Extra TEXT)");
    }
    QString error;
    QVERIFY2(hub::create_tables(m_fresh_path, &error), qPrintable(error));
    SQLite::Database db(m_fresh_path.toStdString());
    QCOMPARE(QString::fromStdString(db.execAndGet("SELECT sql FROM sqlite_master WHERE name = 'themes'").getString()),
             QString("CREATE TABLE themes (ThemeID INTEGER PRIMARY KEY, program_id INTEGER, Name TEXT, "
                     "CSSContent TEXT, IsActive TEXT, Extra TEXT)"));
}

void TestHubDatabase::file_in_place_of_the_folder()
{
    QVERIFY(QDir().mkpath(m_dir->filePath("fresh/NORLAK")));
    {
        QFile file(m_fresh_dir);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QString error;
    QVERIFY(hub::ensure_db_directory_exists(m_fresh_dir, &error)); // something is there: left alone
    QVERIFY(!hub::create_tables(m_fresh_path, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!hub::ensure_db_directory_exists(m_dir->filePath("fresh/NORLAK/DB/below/a/file"), &error));
    QVERIFY(!error.isEmpty());
}

void TestHubDatabase::is_active_values_data()
{
    QTest::addColumn<QByteArray>("is_active");
    QTest::addColumn<bool>("listed");
    QTest::newRow("1") << QByteArray("1") << true;
    QTest::newRow("\"1\"") << QByteArray(R"("1")") << true;
    QTest::newRow("1.0") << QByteArray("1.0") << true;
    QTest::newRow("true") << QByteArray("true") << true;
    QTest::newRow("0") << QByteArray("0") << false;
    QTest::newRow("\"0\"") << QByteArray(R"("0")") << false;
    QTest::newRow("false") << QByteArray("false") << false;
    QTest::newRow("null") << QByteArray("null") << false;
    QTest::newRow("yes") << QByteArray(R"("yes")") << false;
    QTest::newRow("2") << QByteArray("2") << false;
}

void TestHubDatabase::is_active_values()
{
    QFETCH(QByteArray, is_active);
    QFETCH(bool, listed);
    const Json answer = Json::parse(R"([{"ThemeID": 1, "Name": "Dark", "CSSContent": "QWidget{}", "IsActive": )"
                                    + is_active.toStdString() + "}]");
    QString error;
    QVERIFY2(hub::store_themes(m_db_path, 5, answer, &error), qPrintable(error));
    QCOMPARE(theme_names(m_db_path), listed ? QStringList{"Dark"} : QStringList());
    QString css;
    QCOMPARE(hub::find_active_theme_css(m_db_path, "Dark", &css, &error),
             listed ? hub::ThemeLookup::Found : hub::ThemeLookup::NotFound);
}

void TestHubDatabase::names_in_byte_order_of_this_program_only()
{
    QString error;
    const Json ours = Json::parse(R"([
        {"ThemeID": "1", "Name": "beta", "CSSContent": "", "IsActive": 1},
        {"ThemeID": "2", "Name": "Alpha", "CSSContent": "", "IsActive": 1},
        {"ThemeID": "3", "Name": "Zeta", "CSSContent": "", "IsActive": 1}])");
    QVERIFY(hub::store_themes(m_db_path, 5, ours, &error));
    const Json other_program = Json::parse(R"([
        {"ThemeID": "60", "Name": "Another program's", "CSSContent": "", "IsActive": 1}])");
    QVERIFY(hub::store_themes(m_db_path, 6, other_program, &error));
    QCOMPARE(theme_names(m_db_path), QStringList({"Alpha", "Zeta", "beta"}));
    // A later answer without "beta" leaves it listed: the write never deletes.
    QVERIFY(hub::store_themes(
        m_db_path, 5, Json::parse(R"([{"ThemeID": "2", "Name": "Alpha", "CSSContent": "x", "IsActive": 0}])"), &error));
    QCOMPARE(theme_names(m_db_path), QStringList({"Zeta", "beta"}));
}

void TestHubDatabase::element_program_id_is_ignored_and_keys_are_text()
{
    QString error;
    const Json with_own_program_id = Json::parse(R"([
        {"ThemeID": 7, "program_id": 9, "Name": "Dark", "CSSContent": null, "IsActive": true, "Other": [1]}])");
    QVERIFY2(hub::store_themes(m_db_path, 5, with_own_program_id, &error), qPrintable(error));
    QCOMPARE(themes_rows(), QStringList{"text:7|text:5|text:Dark|null|int:1"});
    // ThemeID "7" is the same theme as 7.
    const Json same_id_as_text = Json::parse(R"([
        {"ThemeID": "7", "Name": "Darker", "CSSContent": "a", "IsActive": "1"}])");
    QVERIFY(hub::store_themes(m_db_path, 5, same_id_as_text, &error));
    QCOMPARE(themes_rows(), QStringList{"text:7|text:5|text:Darker|text:a|int:1"});
}

void TestHubDatabase::bad_answer_leaves_table_as_it_was_data()
{
    QTest::addColumn<QByteArray>("third");
    QTest::newRow("lacks CSSContent") << QByteArray(R"({"ThemeID": 3, "Name": "C", "IsActive": 1})");
    QTest::newRow("lacks ThemeID") << QByteArray(R"({"Name": "C", "CSSContent": "", "IsActive": 1})");
    QTest::newRow("not an object") << QByteArray(R"("C")");
    QTest::newRow("array value") << QByteArray(R"({"ThemeID": 3, "Name": ["C"], "CSSContent": "", "IsActive": 1})");
    QTest::newRow("object value") << QByteArray(R"({"ThemeID": 3, "Name": "C", "CSSContent": {}, "IsActive": 1})");
    QTest::newRow("integer too large") << QByteArray(
        R"({"ThemeID": 18446744073709551615, "Name": "C", "CSSContent": "", "IsActive": 1})");
}

void TestHubDatabase::bad_answer_leaves_table_as_it_was()
{
    QFETCH(QByteArray, third);
    QString error;
    QVERIFY(hub::store_themes(
        m_db_path, 5, Json::parse(R"([{"ThemeID": 1, "Name": "A", "CSSContent": "old", "IsActive": 1}])"), &error));
    const QStringList before = themes_rows();

    const Json answer = Json::parse(R"([{"ThemeID": 1, "Name": "A", "CSSContent": "new", "IsActive": 1},
        {"ThemeID": 2, "Name": "B", "CSSContent": "", "IsActive": 1}, )"
                                    + third.toStdString() + "]");
    error.clear();
    QVERIFY(!hub::store_themes(m_db_path, 5, answer, &error));
    QVERIFY2(error.startsWith("theme 3: "), qPrintable(error));
    QCOMPARE(themes_rows(), before);
}

void TestHubDatabase::answers_that_store_nothing_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("empty array") << QByteArray("[]") << true;
    QTest::newRow("empty object") << QByteArray("{}") << true;
    QTest::newRow("empty text") << QByteArray(R"("")") << true;
    QTest::newRow("object") << QByteArray(R"({"ThemeID": 1, "Name": "A", "CSSContent": "", "IsActive": 1})") << false;
    QTest::newRow("text") << QByteArray(R"("themes")") << false;
    QTest::newRow("number") << QByteArray("3") << false;
    QTest::newRow("true") << QByteArray("true") << false;
    QTest::newRow("false") << QByteArray("false") << false;
    QTest::newRow("null") << QByteArray("null") << false;
}

void TestHubDatabase::answers_that_store_nothing()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, succeeds);
    QString error;
    QCOMPARE(hub::store_themes(m_db_path, 5, Json::parse(answer.toStdString()), &error), succeeds);
    QCOMPARE(error.isEmpty(), succeeds);
    QCOMPARE(themes_rows(), QStringList());
}

void TestHubDatabase::lock_held_elsewhere_fails_after_waiting()
{
    SQLite::Database other(m_db_path.toStdString(), SQLite::OPEN_READWRITE);
    other.exec("BEGIN EXCLUSIVE");
    QString error;
    QVERIFY(!hub::store_themes(
        m_db_path, 5, Json::parse(R"([{"ThemeID": 1, "Name": "A", "CSSContent": "", "IsActive": 1}])"), &error));
    QVERIFY2(error.contains("locked"), qPrintable(error));
    other.exec("ROLLBACK");
}

void TestHubDatabase::program_record_round_trip()
{
    Json sent = record(5, "NORLAK:Snippora", "1.0");
    sent["version_number"] = 2.5;
    sent["about_url"] = true;
    QString error;
    QVERIFY2(hub::write_program_info(m_db_path, sent, &error), qPrintable(error));

    std::optional<Json> stored;
    QVERIFY(hub::fetch_program_info(m_db_path, "norlak:snippora", &stored, &error));
    QVERIFY(!stored); // the name matches exactly, case included
    QVERIFY(hub::fetch_program_info(m_db_path, "NORLAK:Snippora", &stored, &error));
    QVERIFY(stored);
    QCOMPARE(QString::fromStdString(stored->dump()),
             QString(R"({"program_id":"5","program_name":"NORLAK:Snippora","version_number":"2.5",)"
                     R"("install_date":"2024-01-01","last_update_date":null,"exe_location":"C:\\P\\sp.exe",)"
                     R"("file_locations":"C:\\P","program_product_page_url":"https://p",)"
                     R"("download_location":"https://d/sp.zip","tutorial_url":"https://t","about_url":"1",)"
                     R"("github_url":"https://g"})"));
}

void TestHubDatabase::record_write_replaces_by_program_id_only()
{
    QString error;
    QVERIFY(hub::write_program_info(m_db_path, record(5, "NORLAK:Snippora", "1.0"), &error));
    QVERIFY(hub::write_program_info(m_db_path, record(6, "NORLAK:Snippora", "9.9"), &error));
    Json update = record(5, "NORLAK:Snippora", "1.1");
    update["program_id"] = "5"; // the same row as the number 5
    QVERIFY(hub::write_program_info(m_db_path, update, &error));

    SQLite::Database db(m_db_path.toStdString());
    SQLite::Statement query(db, "SELECT program_id, version_number FROM program_info ORDER BY program_id");
    QStringList rows;
    while (query.executeStep())
        rows << typed_row(query);
    QCOMPARE(rows, QStringList({"text:5|text:1.1", "text:6|text:9.9"}));
}

void TestHubDatabase::record_with_nested_value_is_refused()
{
    QString error;
    Json bad = record(5, "NORLAK:Snippora", "1.0");
    bad["github_url"] = Json::array({"a"});
    QVERIFY(!hub::write_program_info(m_db_path, bad, &error));
    QVERIFY(!error.isEmpty());
    Json short_one = record(5, "NORLAK:Snippora", "1.0");
    short_one.erase("github_url");
    QVERIFY(!hub::write_program_info(m_db_path, short_one, &error));
    std::optional<Json> stored;
    QVERIFY(hub::fetch_program_info(m_db_path, "NORLAK:Snippora", &stored, &error));
    QVERIFY(!stored);
}

void TestHubDatabase::theme_names_without_file_or_table()
{
    QStringList names{"left over"};
    QString error;
    QVERIFY(hub::fetch_theme_names(m_fresh_path, 5, &names, &error)); // not made yet is not a failure
    QCOMPARE(names, QStringList());

    QVERIFY(hub::ensure_db_directory_exists(m_fresh_dir, nullptr));
    {
        SQLite::Database db(m_fresh_path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("CREATE TABLE unrelated (x)");
    }
    names = QStringList{"left over"};
    QVERIFY(!hub::fetch_theme_names(m_fresh_path, 5, &names, &error));
    QCOMPARE(names, QStringList());
    QCOMPARE(error, QString("no such table: themes"));
}

QTEST_GUILESS_MAIN(TestHubDatabase)
#include "test_hub_database.moc"
