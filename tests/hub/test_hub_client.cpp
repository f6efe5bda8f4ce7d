#include "hub/hub_client.h"
#include "support/capture.h"
#include "support/https_server.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Database.h>

using hub::Json;

namespace {

const QByteArray kPath = "/hub/db/app-api.php";
const QString kKey = QStringLiteral("k3y-0f-12chr");

int theme_count(const QString &db_path)
{
    SQLite::Database db(db_path.toStdString());
    return db.execAndGet("SELECT count(*) FROM themes").getInt();
}

} // namespace

class TestHubClient : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void form_encode_data();
    void form_encode();
    void both_requests_carry_the_exact_query_and_the_key();
    void no_key_no_header();
    void record_answers_data();
    void record_answers();
    void no_answer_data();
    void no_answer();
    void redirect_within_the_hub_is_followed_with_the_key();
    void redirect_to_another_origin_goes_without_the_key();
    void redirect_to_plain_http_is_refused();
    void redirect_loop_ends();
    void theme_sync_lines_data();
    void theme_sync_lines();
    void theme_sync_without_an_answer();
    void access_key_setting_data();
    void access_key_setting();

private:
    hub::HubEndpoint endpoint() const;

    std::unique_ptr<HttpsTestServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ChannelCapture> m_capture;
    QString m_db_path;
};

void TestHubClient::init()
{
    m_server = std::make_unique<HttpsTestServer>();
    QVERIFY2(m_server->start(), qPrintable(m_server->error_text()));
    m_dir = std::make_unique<QTemporaryDir>();
    m_db_path = m_dir->filePath("MasterDB.db");
    QVERIFY(hub::create_tables(m_db_path, nullptr));
    m_capture = std::make_unique<ChannelCapture>();
}

void TestHubClient::cleanup()
{
    m_capture.reset();
    m_server.reset();
    m_dir.reset();
}

hub::HubEndpoint TestHubClient::endpoint() const
{
    hub::HubEndpoint e;
    e.api_url = m_server->url(QString::fromLatin1(kPath));
    e.api_key = kKey;
    e.ssl = HttpsTestServer::client_configuration();
    e.timeout_ms = 2000;
    return e;
}

void TestHubClient::form_encode_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("encoded");
    QTest::newRow("colon") << "NORLAK:Snippora" << QByteArray("NORLAK%3ASnippora");
    QTest::newRow("space") << "two words" << QByteArray("two+words");
    QTest::newRow("unreserved kept") << "a-b.c_d~9" << QByteArray("a-b.c_d~9");
    QTest::newRow("delimiters") << "a&b=c+d/e?" << QByteArray("a%26b%3Dc%2Bd%2Fe%3F");
    QTest::newRow("UTF-8 bytes") << QString::fromUtf8("é") << QByteArray("%C3%A9");
    QTest::newRow("percent") << "100%" << QByteArray("100%25");
}

void TestHubClient::form_encode()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, encoded);
    QCOMPARE(hub::form_encode({{"action", "x y"}, {"v", value}}), "action=x+y&v=" + encoded);
}

void TestHubClient::both_requests_carry_the_exact_query_and_the_key()
{
    m_server->set_response(kPath, ScriptedResponse::json("[]"));
    hub::fetch_data_from_api(endpoint(), "NORLAK:Snippora");
    hub::fetch_and_store_themes(endpoint(), m_db_path, 5);

    QCOMPARE(m_server->requests().size(), 2);
    const RecordedRequest &record = m_server->requests().at(0);
    const RecordedRequest &themes = m_server->requests().at(1);
    QCOMPARE(record.method, QByteArray("GET"));
    QCOMPARE(record.target, kPath + "?action=fetchProgramInfo&program_name=NORLAK%3ASnippora");
    QCOMPARE(themes.target, kPath + "?action=fetchThemes&program_id=5");
    for (const RecordedRequest &r : m_server->requests()) {
        QCOMPARE(r.header_count("API_KEY"), 1);
        QCOMPARE(r.header("API_KEY"), kKey.toLatin1());
    }
}

void TestHubClient::no_key_no_header()
{
    m_server->set_response(kPath, ScriptedResponse::json("[]"));
    hub::HubEndpoint e = endpoint();
    e.api_key.clear();
    hub::fetch_data_from_api(e, "NORLAK:Snippora");
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(m_server->requests().first().header_count("API_KEY"), 0);
}

void TestHubClient::record_answers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("data"); // dump of the data; empty: no data
    QTest::addColumn<QString>("error");   // exact error, or a prefix ending in ": "

    QTest::newRow("record keeps the answer's key order")
        << 200 << QByteArray(R"({"program_name":"NORLAK:Snippora","program_id":5,"about_url":null})")
        << QByteArray(R"({"program_name":"NORLAK:Snippora","program_id":5,"about_url":null})") << QString();
    QTest::newRow("empty object is data") << 200 << QByteArray("{}") << QByteArray("{}") << QString();
    QTest::newRow("null is data") << 200 << QByteArray("null") << QByteArray("null") << QString();
    QTest::newRow("false is data") << 200 << QByteArray("false") << QByteArray("false") << QString();
    QTest::newRow("error object is data")
        << 200 << QByteArray(R"({"error":"x"})") << QByteArray(R"({"error":"x"})") << QString();
    QTest::newRow("404") << 404 << QByteArray("Not Found") << QByteArray()
                         << "Failed to fetch data from API. Status code: 404";
    QTest::newRow("201 with JSON") << 201 << QByteArray("{}") << QByteArray()
                                   << "Failed to fetch data from API. Status code: 201";
    QTest::newRow("500") << 500 << QByteArray("oops") << QByteArray()
                         << "Failed to fetch data from API. Status code: 500";
    QTest::newRow("HTML at 200") << 200 << QByteArray("<html><body>hi</body></html>") << QByteArray()
                                 << "Request failed: ";
    QTest::newRow("empty body at 200") << 200 << QByteArray() << QByteArray() << "Request failed: ";
}

void TestHubClient::record_answers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, data);
    QFETCH(QString, error);
    m_server->set_response(kPath, ScriptedResponse::text(status, body, "application/json"));

    const hub::ApiAnswer answer = hub::fetch_data_from_api(endpoint(), "NORLAK:Snippora");
    QCOMPARE(answer.data.has_value(), !data.isEmpty());
    if (answer.data)
        QCOMPARE(QByteArray::fromStdString(answer.data->dump()), data);
    QCOMPARE(answer.error.has_value(), !error.isEmpty());
    if (error.endsWith(": "))
        QVERIFY2(answer.error->startsWith(error) && answer.error->size() > error.size(), qPrintable(*answer.error));
    else if (answer.error)
        QCOMPARE(*answer.error, error);
    QVERIFY(m_capture->out.isEmpty()); // the record request writes nothing
}

void TestHubClient::no_answer_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("connection refused") << "refused";
    QTest::newRow("never answers") << "silent";
    QTest::newRow("certificate not trusted") << "untrusted";
    QTest::newRow("body cut short") << "cut";
    QTest::newRow("answer larger than any record") << "huge";
}

void TestHubClient::no_answer()
{
    QFETCH(QString, mode);
    hub::HubEndpoint e = endpoint();
    if (mode == "refused") {
        e.api_url = QUrl(QString("https://127.0.0.1:%1%2").arg(HttpsTestServer::unused_port()).arg(QString(kPath)));
    } else if (mode == "silent") {
        m_server->set_response(kPath, ScriptedResponse::silent());
        e.timeout_ms = 300;
    } else if (mode == "untrusted") {
        m_server->set_response(kPath, ScriptedResponse::json("[]"));
        e.ssl = QSslConfiguration::defaultConfiguration();
    } else if (mode == "huge") {
        // 24 MiB of one JSON text: held whole, each such answer would cost its size in memory.
        m_server->set_response(kPath, ScriptedResponse::json("\"" + QByteArray(24 << 20, 'x') + "\""));
    } else {
        ScriptedResponse cut = ScriptedResponse::json("[1, 2, 3]");
        cut.body_pieces = {"[1, 2", ", 3]"};
        cut.cut_after_first_piece = true; // "[1, 2" arrives, then the connection closes
        m_server->set_response(kPath, cut);
    }

    const hub::ApiAnswer answer = hub::fetch_data_from_api(e, "NORLAK:Snippora");
    QVERIFY(!answer.data);
    QVERIFY(answer.error);
    QVERIFY2(answer.error->startsWith("Request failed: ") && answer.error->size() > 16, qPrintable(*answer.error));
    if (mode == "untrusted")
        QVERIFY(m_server->requests().isEmpty()); // nothing, the key included, went to an unverified peer

    hub::fetch_and_store_themes(e, m_db_path, 5);
    QCOMPARE(m_capture->out.size(), 1);
    QVERIFY2(m_capture->out.first().startsWith("Failed to fetch or store themes. Error: "),
             qPrintable(m_capture->out.first()));
}

void TestHubClient::redirect_within_the_hub_is_followed_with_the_key()
{
    m_server->set_response(kPath, ScriptedResponse::redirect("/moved/app-api.php?action=fetchProgramInfo"));
    m_server->set_response("/moved/app-api.php", ScriptedResponse::json(R"({"a":1})"));
    const hub::ApiAnswer answer = hub::fetch_data_from_api(endpoint(), "NORLAK:Snippora");
    QVERIFY(!answer.error);
    QCOMPARE(QByteArray::fromStdString(answer.data->dump()), QByteArray(R"({"a":1})"));
    QCOMPARE(m_server->requests().size(), 2);
    QCOMPARE(m_server->requests().at(1).header("API_KEY"), kKey.toLatin1());

    // The final answer's status decides.
    m_server->set_response("/moved/app-api.php", ScriptedResponse::text(404, "Not Found"));
    QCOMPARE(*hub::fetch_data_from_api(endpoint(), "NORLAK:Snippora").error,
             QString("Failed to fetch data from API. Status code: 404"));
}

void TestHubClient::redirect_to_another_origin_goes_without_the_key()
{
    // localhost is another origin than 127.0.0.1, though the same server answers.
    const QByteArray elsewhere = QString("https://localhost:%1/elsewhere").arg(m_server->serverPort()).toLatin1();
    m_server->set_response(kPath, ScriptedResponse::redirect(elsewhere, 307));
    m_server->set_response("/elsewhere", ScriptedResponse::json("[1]"));
    const hub::ApiAnswer answer = hub::fetch_data_from_api(endpoint(), "NORLAK:Snippora");
    QVERIFY2(!answer.error, qPrintable(answer.error.value_or(QString())));
    QCOMPARE(QByteArray::fromStdString(answer.data->dump()), QByteArray("[1]"));
    QCOMPARE(m_server->requests().size(), 2);
    QCOMPARE(m_server->requests().at(0).header_count("API_KEY"), 1);
    QCOMPARE(m_server->requests().at(1).header_count("API_KEY"), 0);
}

void TestHubClient::redirect_to_plain_http_is_refused()
{
    // Something does listen there, and would get the request if the redirect were followed.
    QTcpServer plain_target;
    QVERIFY(plain_target.listen(QHostAddress::LocalHost));
    const QByteArray target = QString("http://127.0.0.1:%1/plain").arg(plain_target.serverPort()).toLatin1();
    m_server->set_response(kPath, ScriptedResponse::redirect(target, 302));
    const hub::ApiAnswer answer = hub::fetch_data_from_api(endpoint(), "NORLAK:Snippora");
    QVERIFY(!answer.data);
    QVERIFY2(answer.error && answer.error->startsWith("Request failed: Redirect refused"),
             qPrintable(answer.error.value_or(QString())));
    QVERIFY(!answer.error->contains(kKey));
    QCOMPARE(m_server->requests().size(), 1);
    QVERIFY(!plain_target.hasPendingConnections());
}

void TestHubClient::redirect_loop_ends()
{
    m_server->set_response(kPath, ScriptedResponse::redirect(kPath));
    const hub::ApiAnswer answer = hub::fetch_data_from_api(endpoint(), "NORLAK:Snippora");
    QVERIFY2(answer.error && answer.error->startsWith("Request failed: Too many redirects"),
             qPrintable(answer.error.value_or(QString())));
    QCOMPARE(m_server->requests().size(), endpoint().max_redirects + 1);
}

void TestHubClient::theme_sync_lines_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("line"); // exact, or a prefix ending in ": "
    QTest::addColumn<int>("stored");

    const QString ok = "Themes fetched and stored successfully for program_id 5.";
    const QString failed = "Failed to fetch or store themes. Error: ";
    QTest::newRow("two themes")
        << 200
        << QByteArray(
               R"([{"ThemeID":1,"Name":"Dark","CSSContent":"a","IsActive":1},{"ThemeID":2,"Name":"Light","CSSContent":"b","IsActive":0}])")
        << ok << 2;
    QTest::newRow("empty array") << 200 << QByteArray("[]") << ok << 0;
    QTest::newRow("empty object") << 200 << QByteArray("{}") << ok << 0;
    QTest::newRow("error object") << 200 << QByteArray(R"({"error":"No such program"})")
                                  << "Error in themes response: No such program" << 0;
    QTest::newRow("error object, non-text value")
        << 200 << QByteArray(R"({"error":42,"ThemeID":1})") << "Error in themes response: 42" << 0;
    QTest::newRow("404") << 404 << QByteArray("Not Found")
                         << "Failed to fetch themes. Status code: 404, Response: Not Found" << 0;
    QTest::newRow("204 empty") << 204 << QByteArray() << "Failed to fetch themes. Status code: 204, Response: " << 0;
    QTest::newRow("HTML at 200") << 200 << QByteArray("<html></html>") << failed << 0;
    QTest::newRow("object that is no theme list") << 200 << QByteArray(R"({"ThemeID":1})") << failed << 0;
    QTest::newRow("bad third element")
        << 200
        << QByteArray(
               R"([{"ThemeID":1,"Name":"A","CSSContent":"","IsActive":1},{"ThemeID":2,"Name":"B","CSSContent":"","IsActive":1},{"ThemeID":3,"Name":"C","IsActive":1}])")
        << failed << 0;
}

void TestHubClient::theme_sync_lines()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, line);
    QFETCH(int, stored);
    m_server->set_response(kPath, ScriptedResponse::text(status, body, "application/json"));

    hub::fetch_and_store_themes(endpoint(), m_db_path, 5);
    QCOMPARE(m_capture->out.size(), 1);
    if (line.endsWith(": ") && !line.startsWith("Failed to fetch themes."))
        QVERIFY2(m_capture->out.first().startsWith(line) && m_capture->out.first().size() > line.size(),
                 qPrintable(m_capture->out.first()));
    else
        QCOMPARE(m_capture->out.first(), line);
    QCOMPARE(theme_count(m_db_path), stored);
}

void TestHubClient::theme_sync_without_an_answer()
{
    // An error object never opens the hub database; neither does a failed request.
    const QString missing = m_dir->filePath("absent/MasterDB.db");
    m_server->set_response(kPath, ScriptedResponse::json(R"({"error":"No such program"})"));
    hub::fetch_and_store_themes(endpoint(), missing, 5);
    QCOMPARE(m_capture->out, QStringList{"Error in themes response: No such program"});
    QVERIFY(!QFile::exists(missing));

    // A good answer that cannot be stored reports the engine's failure on the one line.
    m_capture->clear();
    m_server->set_response(kPath, ScriptedResponse::json(R"([{"ThemeID":1,"Name":"A","CSSContent":"","IsActive":1}])"));
    hub::fetch_and_store_themes(endpoint(), missing, 5);
    QCOMPARE(m_capture->out.size(), 1);
    QVERIFY2(m_capture->out.first().startsWith("Failed to fetch or store themes. Error: unable to open"),
             qPrintable(m_capture->out.first()));
}

void TestHubClient::access_key_setting_data()
{
    QTest::addColumn<QByteArray>("ini"); // empty: no file at all
    QTest::addColumn<QString>("key");    // empty: unavailable
    QTest::newRow("key") << QByteArray("API_KEY=k3y-0f-12chr\n") << kKey;
    QTest::newRow("key in General") << QByteArray("[General]\nAPI_KEY=\"k3y,0f-12chr\"\n") << "k3y,0f-12chr";
    QTest::newRow("no file") << QByteArray() << QString();
    QTest::newRow("other keys only") << QByteArray("OTHER=1\n") << QString();
    QTest::newRow("empty") << QByteArray("API_KEY=\n") << QString();
    QTest::newRow("line break inside") << QByteArray("API_KEY=\"k3y\\r\\nX-Evil: 1\"\n") << QString();
    QTest::newRow("inner space") << QByteArray("API_KEY=\"k3y 0f-12chr\"\n") << QString();
}

void TestHubClient::access_key_setting()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, key);
    const QString path = m_dir->filePath("hub.ini");
    if (!ini.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini);
    }
    hub::HubEndpoint e;
    e.api_key = "stale";
    hub::load_access_key(&e, path);
    QCOMPARE(e.api_key, key);
    if (key.isEmpty()) {
        QCOMPARE(m_capture->out.size(), 1);
        QVERIFY(m_capture->out.first().startsWith("Hub access key unavailable: "));
        QVERIFY2(!m_capture->out.first().contains("k3y"), qPrintable(m_capture->out.first()));
    } else {
        QVERIFY(m_capture->out.isEmpty());
    }
    QVERIFY(m_capture->log.isEmpty());
}

QTEST_GUILESS_MAIN(TestHubClient)
#include "test_hub_client.moc"
