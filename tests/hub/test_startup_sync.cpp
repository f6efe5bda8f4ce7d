#include "common/dialogs.h"
#include "hub/startup_sync.h"
#include "support/capture.h"
#include "support/https_server.h"
#include "support/scripted_dialogs.h"

#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Database.h>

using hub::Json;

namespace {

const QByteArray kPath = "/hub/db/app-api.php";
const QByteArray kThemesTarget = kPath + "?action=fetchThemes&program_id=5";
const QByteArray kRecordTarget = kPath + "?action=fetchProgramInfo&program_name=NORLAK%3ASnippora";
const QString kThemesOk = "Themes fetched and stored successfully for program_id 5.";
const QString kNotARecord = "The hub service's answer is not a valid program record; nothing was compared or stored.";

// The hub's record, in an order other than the table's.
const char *const kRecord =
    R"({"program_name": "NORLAK:Snippora", "program_id": 5, "version_number": "1.0.0", "install_date": "2024-01-01", )"
    R"("last_update_date": "2024-02-01", "exe_location": "C:\\NORLAK\\Snippora\\snippora.exe", )"
    R"("file_locations": "C:\\NORLAK\\Snippora", "program_product_page_url": "https://p", )"
    R"("download_location": "https://d/NORLAK-Snippora.zip", "tutorial_url": null, "about_url": "https://a", )"
    R"("github_url": "https://g"})";

const char *const kThemes =
    R"([{"ThemeID": 1, "Name": "Dark", "CSSContent": "QWidget { background: black; }", "IsActive": 1}])";

Json hub_record(const char *key = nullptr, const Json &value = nullptr)
{
    Json record = Json::parse(kRecord);
    if (key)
        record[key] = value;
    return record;
}

// JSON values compare as their JSON text, which keeps "5" and 5 apart.
QString js(const Json &value)
{
    return QString::fromStdString(value.dump());
}

QStringList box_summary()
{
    QStringList boxes;
    for (const Dialogs::Request &r : Dialogs::requests())
        boxes << QString("%1|%2|%3").arg(r.kind, r.title, r.has_parent ? "parent" : "no parent");
    return boxes;
}

} // namespace

struct Offer {
    Json record;
    QString update_dir;
};

class TestStartupSync : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void first_start_stores_record_and_syncs_themes_twice();
    void later_start_with_the_same_record();
    void changed_record_under_each_switch_data();
    void changed_record_under_each_switch();
    void debug_boxes_show_the_answer_and_every_field();
    void hub_unreachable();
    void record_request_fails_or_is_empty_data();
    void record_request_fails_or_is_empty();
    void answer_that_is_no_program_record_data();
    void answer_that_is_no_program_record();
    void true_field_reads_as_changed_at_every_start();
    void unusable_hub_database_reports_and_goes_on();
    void check_info_mismatch_data();
    void check_info_mismatch();
    void comparison_text_marks_missing_fields();

private:
    void serve(const Json &record);
    std::optional<Json> stored_record() const;
    QList<QByteArray> targets() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<HttpsTestServer> m_server;
    std::unique_ptr<ChannelCapture> m_capture;
    hub::SyncSettings m_settings;
    QList<Offer> m_offers;
};

void TestStartupSync::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_server = std::make_unique<HttpsTestServer>();
    QVERIFY2(m_server->start(), qPrintable(m_server->error_text()));
    m_server->set_response(kThemesTarget, ScriptedResponse::json(kThemes));
    serve(hub_record());

    m_offers.clear();
    m_settings = hub::SyncSettings();
    m_settings.program_id = 5;
    m_settings.program_name = "NORLAK:Snippora";
    m_settings.db_dir = m_dir->filePath("NORLAK/DB");
    m_settings.db_path = m_settings.db_dir + "/MasterDB.db";
    m_settings.update_dir = m_dir->filePath("NORLAK/Updates");
    m_settings.endpoint.api_url = m_server->url(QString::fromLatin1(kPath));
    m_settings.endpoint.api_key = "k3y-0f-12chr";
    m_settings.endpoint.ssl = HttpsTestServer::client_configuration();
    m_settings.endpoint.timeout_ms = 2000;
    m_settings.offer_update = [this](const Json &record, const QString &dir) { m_offers.append({record, dir}); };

    m_dialogs = std::make_unique<ScriptedDialogs>();
    m_capture = std::make_unique<ChannelCapture>();
}

void TestStartupSync::cleanup()
{
    m_capture.reset();
    m_dialogs.reset();
    m_server.reset();
    m_dir.reset();
}

void TestStartupSync::serve(const Json &record)
{
    m_server->set_response(kRecordTarget, ScriptedResponse::json(QByteArray::fromStdString(record.dump())));
}

std::optional<Json> TestStartupSync::stored_record() const
{
    std::optional<Json> record;
    QString error;
    if (!hub::fetch_program_info(m_settings.db_path, "NORLAK:Snippora", &record, &error))
        qWarning() << error;
    return record;
}

QList<QByteArray> TestStartupSync::targets() const
{
    QList<QByteArray> out;
    for (const RecordedRequest &r : m_server->requests())
        out << r.target;
    return out;
}

void TestStartupSync::first_start_stores_record_and_syncs_themes_twice()
{
    QVERIFY(!QFile::exists(m_settings.db_dir));
    hub::run_startup_sync(m_settings);

    QCOMPARE(m_capture->out,
             QStringList({kThemesOk, "Program information updated successfully.",
                          "New program information added to the local database.", kThemesOk}));
    QCOMPARE(targets(), QList<QByteArray>({kThemesTarget, kRecordTarget, kThemesTarget}));
    QVERIFY(Dialogs::requests().isEmpty());
    const std::optional<Json> stored = stored_record();
    QVERIFY(stored);
    QCOMPARE(js(stored->at("program_id")), js(Json("5")));
    QCOMPARE(js(stored->at("tutorial_url")), js(Json(nullptr)));
    QStringList names;
    QString error;
    QVERIFY2(hub::fetch_theme_names(m_settings.db_path, 5, &names, &error), qPrintable(error));
    QCOMPARE(names, QStringList{"Dark"});
}

void TestStartupSync::later_start_with_the_same_record()
{
    hub::run_startup_sync(m_settings);
    m_capture->clear();
    m_server->clear_requests();

    hub::run_startup_sync(m_settings);
    QCOMPARE(m_capture->out, QStringList({kThemesOk, "Local data is up to date with the API."}));
    QCOMPARE(targets(), QList<QByteArray>({kThemesTarget, kRecordTarget}));
}

void TestStartupSync::changed_record_under_each_switch_data()
{
    QTest::addColumn<bool>("debug");
    QTest::addColumn<bool>("production");
    QTest::addColumn<int>("answer"); // QMessageBox::StandardButton for the question, if any
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<int>("offers");
    QTest::addColumn<QString>("version_after");

    const QStringList cancelled{kThemesOk, "Update cancelled by user.", kThemesOk};
    const QStringList debug_boxes{"information|API Info|no parent", "question|Update Information|no parent"};
    QTest::newRow("both off") << false << false << int(QMessageBox::NoButton) << cancelled << QStringList() << 0
                              << "1.0.0";
    QTest::newRow("debug, Yes") << true << false << int(QMessageBox::Yes)
                                << QStringList({kThemesOk, "Program information updated successfully.",
                                                "Local database updated with API data.", kThemesOk})
                                << debug_boxes << 0 << "1.1.0";
    QTest::newRow("debug, No") << true << false << int(QMessageBox::No) << cancelled << debug_boxes << 0 << "1.0.0";
    QTest::newRow("debug, box closed") << true << false << int(QMessageBox::Escape) << cancelled << debug_boxes << 0
                                       << "1.0.0";
    QTest::newRow("production") << false << true << int(QMessageBox::NoButton) << cancelled << QStringList() << 1
                                << "1.0.0";
    QTest::newRow("debug wins over production")
        << true << true << int(QMessageBox::No) << cancelled << debug_boxes << 0 << "1.0.0";
}

void TestStartupSync::changed_record_under_each_switch()
{
    QFETCH(bool, debug);
    QFETCH(bool, production);
    QFETCH(int, answer);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, boxes);
    QFETCH(int, offers);
    QFETCH(QString, version_after);

    hub::run_startup_sync(m_settings); // shipped first start stores 1.0.0
    m_capture->clear();
    m_server->clear_requests();
    serve(hub_record("version_number", "1.1.0"));

    m_settings.debug_mode = debug;
    m_settings.production_mode = production;
    Dialogs::push_answer(QMessageBox::Ok); // API Info
    if (answer != QMessageBox::NoButton)
        Dialogs::push_answer(static_cast<QMessageBox::StandardButton>(answer));
    hub::run_startup_sync(m_settings);

    QCOMPARE(m_capture->out, lines);
    QCOMPARE(box_summary(), boxes);
    QCOMPARE(m_offers.size(), offers);
    if (offers) {
        QCOMPARE(js(m_offers.first().record.at("version_number")), js(Json("1.1.0")));
        QCOMPARE(js(m_offers.first().record.at("program_id")), js(Json(5)));
        QCOMPARE(m_offers.first().update_dir, m_settings.update_dir);
    }
    QCOMPARE(js(stored_record()->at("version_number")), js(Json(version_after.toStdString())));
    QCOMPARE(targets(), QList<QByteArray>({kThemesTarget, kRecordTarget, kThemesTarget}));
}

void TestStartupSync::debug_boxes_show_the_answer_and_every_field()
{
    hub::run_startup_sync(m_settings);
    serve(hub_record("version_number", "1.1.0"));
    m_settings.debug_mode = true;
    Dialogs::reset();
    Dialogs::push_answer(QMessageBox::Ok);
    Dialogs::push_answer(QMessageBox::No);
    hub::run_startup_sync(m_settings);

    QCOMPARE(Dialogs::requests().size(), 2);
    const Dialogs::Request info = Dialogs::requests().at(0);
    QCOMPARE(
        info.text,
        QString(R"({'program_name': 'NORLAK:Snippora', 'program_id': 5, 'version_number': '1.1.0', )"
                R"('install_date': '2024-01-01', 'last_update_date': '2024-02-01', )"
                R"('exe_location': 'C:\\NORLAK\\Snippora\\snippora.exe', 'file_locations': 'C:\\NORLAK\\Snippora', )"
                R"('program_product_page_url': 'https://p', 'download_location': 'https://d/NORLAK-Snippora.zip', )"
                R"('tutorial_url': None, 'about_url': 'https://a', 'github_url': 'https://g'})"));

    const Dialogs::Request question = Dialogs::requests().at(1);
    QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(question.default_button, QMessageBox::No);
    QCOMPARE(
        question.text,
        QString(
            "Found existing program information:\n\n"
            "program_id:\nExisting: 5\n      New: 5\n\n"
            "program_name:\nExisting: NORLAK:Snippora\n      New: NORLAK:Snippora\n\n"
            "version_number:\nExisting: 1.0.0\n      New: 1.1.0\n\n"
            "install_date:\nExisting: 2024-01-01\n      New: 2024-01-01\n\n"
            "last_update_date:\nExisting: 2024-02-01\n      New: 2024-02-01\n\n"
            "exe_location:\nExisting: C:\\NORLAK\\Snippora\\snippora.exe\n      New: C:\\NORLAK\\Snippora\\snippora.exe\n\n"
            "file_locations:\nExisting: C:\\NORLAK\\Snippora\n      New: C:\\NORLAK\\Snippora\n\n"
            "program_product_page_url:\nExisting: https://p\n      New: https://p\n\n"
            "download_location:\nExisting: https://d/NORLAK-Snippora.zip\n      New: https://d/NORLAK-Snippora.zip\n\n"
            "tutorial_url:\nExisting: None\n      New: None\n\n"
            "about_url:\nExisting: https://a\n      New: https://a\n\n"
            "github_url:\nExisting: https://g\n      New: https://g\n\n"
            "Do you want to update this information?"));
}

void TestStartupSync::hub_unreachable()
{
    m_settings.endpoint.api_url = QUrl(
        QString("https://127.0.0.1:%1%2").arg(HttpsTestServer::unused_port()).arg(QString(kPath)));
    m_settings.debug_mode = true;
    hub::run_startup_sync(m_settings);

    QCOMPARE(m_capture->out.size(), 1);
    QVERIFY2(m_capture->out.first().startsWith("Failed to fetch or store themes. Error: "),
             qPrintable(m_capture->out.first()));
    QCOMPARE(box_summary(), QStringList{"information|API Error|no parent"});
    QVERIFY2(Dialogs::requests().first().text.startsWith("Request failed: "),
             qPrintable(Dialogs::requests().first().text));
    QVERIFY(!stored_record());
    QVERIFY(QFile::exists(m_settings.db_path)); // the set-up ran all the same
}

void TestStartupSync::record_request_fails_or_is_empty_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    const QString local = "Using local data due to API fetch failure.";
    QTest::newRow("empty object") << 200 << QByteArray("{}") << "API Info" << local;
    QTest::newRow("empty array") << 200 << QByteArray("[]") << "API Info" << local;
    QTest::newRow("null") << 200 << QByteArray("null") << "API Info" << local;
    QTest::newRow("false") << 200 << QByteArray("false") << "API Info" << local;
    QTest::newRow("zero") << 200 << QByteArray("0") << "API Info" << local;
    QTest::newRow("zero real") << 200 << QByteArray("0.0") << "API Info" << local;
    QTest::newRow("empty text") << 200 << QByteArray(R"("")") << "API Info" << local;
    QTest::newRow("404") << 404 << QByteArray("Not Found") << "API Error"
                         << "Failed to fetch data from API. Status code: 404";
}

void TestStartupSync::record_request_fails_or_is_empty()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, title);
    QFETCH(QString, text);
    m_server->set_response(kRecordTarget, ScriptedResponse::text(status, body, "application/json"));

    hub::run_startup_sync(m_settings); // shipped: silent
    QCOMPARE(m_capture->out, QStringList{kThemesOk});
    QVERIFY(Dialogs::requests().isEmpty());

    m_settings.debug_mode = true;
    hub::run_startup_sync(m_settings);
    QCOMPARE(Dialogs::requests().size(), 1);
    QCOMPARE(Dialogs::requests().first().title, title);
    QCOMPARE(Dialogs::requests().first().text, text);
    QVERIFY(!Dialogs::requests().first().has_parent);
    QVERIFY(!stored_record());
}

void TestStartupSync::answer_that_is_no_program_record_data()
{
    QTest::addColumn<QByteArray>("body");
    Json missing = hub_record();
    missing.erase("github_url");
    Json extra = hub_record();
    extra["more"] = 1;
    QTest::newRow("array") << QByteArray(R"([1])");
    QTest::newRow("text") << QByteArray(R"("NORLAK:Snippora")");
    QTest::newRow("number") << QByteArray("5");
    QTest::newRow("true") << QByteArray("true");
    QTest::newRow("error object") << QByteArray(R"({"error": "unknown program"})");
    QTest::newRow("a field missing") << QByteArray::fromStdString(missing.dump());
    QTest::newRow("an extra field") << QByteArray::fromStdString(extra.dump());
    QTest::newRow("array value") << QByteArray::fromStdString(hub_record("about_url", Json::array()).dump());
    QTest::newRow("object value") << QByteArray::fromStdString(hub_record("about_url", Json::object()).dump());
    QTest::newRow("name not a text") << QByteArray::fromStdString(hub_record("program_name", 5).dump());
}

void TestStartupSync::answer_that_is_no_program_record()
{
    QFETCH(QByteArray, body);
    m_server->set_response(kRecordTarget, ScriptedResponse::json(body));
    hub::run_startup_sync(m_settings);
    QCOMPARE(m_capture->out, QStringList({kThemesOk, kNotARecord}));
    QCOMPARE(targets(), QList<QByteArray>({kThemesTarget, kRecordTarget}));
    SQLite::Database db(m_settings.db_path.toStdString());
    QCOMPARE(db.execAndGet("SELECT count(*) FROM program_info").getInt(), 0);
}

void TestStartupSync::true_field_reads_as_changed_at_every_start()
{
    serve(hub_record("about_url", true));
    hub::run_startup_sync(m_settings);
    QCOMPARE(js(stored_record()->at("about_url")), js(Json("1")));
    for (int start = 0; start < 2; ++start) {
        m_capture->clear();
        hub::run_startup_sync(m_settings);
        QCOMPARE(m_capture->out, QStringList({kThemesOk, "Update cancelled by user.", kThemesOk}));
    }
}

void TestStartupSync::unusable_hub_database_reports_and_goes_on()
{
    QVERIFY(QDir().mkpath(m_dir->filePath("NORLAK")));
    {
        QFile blocker(m_settings.db_dir); // a file where the folder belongs
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    hub::run_startup_sync(m_settings);
    QCOMPARE(m_capture->out.size(), 3);
    QVERIFY2(m_capture->out.at(0).startsWith("Database error: "), qPrintable(m_capture->out.at(0)));
    QVERIFY2(m_capture->out.at(1).startsWith("Failed to fetch or store themes. Error: "),
             qPrintable(m_capture->out.at(1)));
    QVERIFY2(m_capture->out.at(2).startsWith("Database error: "), qPrintable(m_capture->out.at(2)));
}

void TestStartupSync::check_info_mismatch_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("fresh");
    QTest::addColumn<bool>("differs");
    QTest::newRow("text 5 and number 5") << QByteArray(R"({"a": "5"})") << QByteArray(R"({"a": 5})") << false;
    QTest::newRow("null and null") << QByteArray(R"({"a": null})") << QByteArray(R"({"a": null})") << false;
    QTest::newRow("text None and null") << QByteArray(R"({"a": "None"})") << QByteArray(R"({"a": null})") << false;
    QTest::newRow("missing and null") << QByteArray(R"({})") << QByteArray(R"({"a": null})") << false;
    QTest::newRow("missing and text") << QByteArray(R"({})") << QByteArray(R"({"a": "x"})") << true;
    QTest::newRow("stored 1 and true") << QByteArray(R"({"a": "1"})") << QByteArray(R"({"a": true})") << true;
    QTest::newRow("2.0 both ways") << QByteArray(R"({"a": "2.0"})") << QByteArray(R"({"a": 2.0})") << false;
    QTest::newRow("2 and 2.0") << QByteArray(R"({"a": "2"})") << QByteArray(R"({"a": 2.0})") << true;
    QTest::newRow("case counts") << QByteArray(R"({"a": "abc"})") << QByteArray(R"({"a": "ABC"})") << true;
    QTest::newRow("stored-only keys ignored")
        << QByteArray(R"({"a": "x", "b": "y"})") << QByteArray(R"({"a": "x"})") << false;
    QTest::newRow("difference in the last key")
        << QByteArray(R"({"a": "x", "b": "y"})") << QByteArray(R"({"a": "x", "b": "z"})") << true;
}

void TestStartupSync::check_info_mismatch()
{
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, fresh);
    QFETCH(bool, differs);
    QCOMPARE(hub::check_info_mismatch(Json::parse(stored.toStdString()), Json::parse(fresh.toStdString())), differs);
}

void TestStartupSync::comparison_text_marks_missing_fields()
{
    const Json stored = Json::parse(R"({"b": null, "c": "C:\\x"})");
    const Json fresh = Json::parse(R"({"a": 1.5, "b": false, "c": "C:\\x"})");
    QCOMPARE(hub::comparison_text(stored, fresh),
             QString("Found existing program information:\n\n"
                     "a:\nExisting: Not Available\n      New: 1.5\n\n"
                     "b:\nExisting: None\n      New: False\n\n"
                     "c:\nExisting: C:\\x\n      New: C:\\x\n\n"));
}

QTEST_GUILESS_MAIN(TestStartupSync)
#include "test_startup_sync.moc"
