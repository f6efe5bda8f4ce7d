// The loopback HTTPS server that client tests rely on: if it misbehaves, every client test
// that uses it says nothing.
#include "support/https_server.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTest>
#include <QTimer>

namespace {

struct Result {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    bool finished = false;
};

Result get(const QUrl &url, const QSslConfiguration &ssl, int timeout_ms = 5000)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setSslConfiguration(ssl);
    request.setRawHeader("X-Probe", "abc");
    request.setTransferTimeout(timeout_ms);
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Result r;
    r.finished = reply->isFinished();
    r.error = reply->error();
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->isOpen())
        r.body = reply->readAll();
    delete reply;
    return r;
}

} // namespace

class TestHttpsServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void trusted_client_gets_scripted_answer_and_request_is_recorded();
    void client_with_system_roots_rejects_the_certificate();
    void body_in_pieces_arrives_whole();
    void silent_path_never_answers();
    void unscripted_path_is_404();
    void answer_for_a_query_wins_over_its_path();

private:
    std::unique_ptr<HttpsTestServer> m_server;
};

void TestHttpsServer::init()
{
    m_server = std::make_unique<HttpsTestServer>();
    QVERIFY2(m_server->start(), qPrintable(m_server->error_text()));
}

void TestHttpsServer::cleanup()
{
    m_server.reset();
}

void TestHttpsServer::trusted_client_gets_scripted_answer_and_request_is_recorded()
{
    m_server->set_response("/a", ScriptedResponse::json("[1,2]", 201));
    const Result r = get(m_server->url("/a?x=1&y=%3A"), HttpsTestServer::client_configuration());
    QCOMPARE(r.error, QNetworkReply::NoError);
    QCOMPARE(r.status, 201);
    QCOMPARE(r.body, QByteArray("[1,2]"));
    QCOMPARE(m_server->requests().size(), 1);
    const RecordedRequest &req = m_server->requests().first();
    QCOMPARE(req.method, QByteArray("GET"));
    QCOMPARE(req.path, QByteArray("/a"));
    QCOMPARE(req.query, QByteArray("x=1&y=%3A"));
    QCOMPARE(req.header("x-probe"), QByteArray("abc"));
    QCOMPARE(req.header_count("X-Probe"), 1);
}

void TestHttpsServer::client_with_system_roots_rejects_the_certificate()
{
    m_server->set_response("/a", ScriptedResponse::json("{}"));
    const Result r = get(m_server->url("/a"), QSslConfiguration::defaultConfiguration());
    QCOMPARE(r.error, QNetworkReply::SslHandshakeFailedError);
    QVERIFY(m_server->requests().isEmpty());
}

void TestHttpsServer::body_in_pieces_arrives_whole()
{
    ScriptedResponse slow = ScriptedResponse::text(200, {});
    slow.body_pieces = {"one ", "two ", "three"};
    slow.pause_ms = 50;
    m_server->set_response("/slow", slow);
    const Result r = get(m_server->url("/slow"), HttpsTestServer::client_configuration());
    QCOMPARE(r.error, QNetworkReply::NoError);
    QCOMPARE(r.body, QByteArray("one two three"));
}

void TestHttpsServer::silent_path_never_answers()
{
    m_server->set_response("/silent", ScriptedResponse::silent());
    const Result r = get(m_server->url("/silent"), HttpsTestServer::client_configuration(), 300);
    QVERIFY(r.finished);
    QCOMPARE(r.error, QNetworkReply::OperationCanceledError); // the client's transfer time-out
    QCOMPARE(r.status, 0);
    QCOMPARE(m_server->requests().size(), 1);
}

void TestHttpsServer::unscripted_path_is_404()
{
    const Result r = get(m_server->url("/nothing"), HttpsTestServer::client_configuration());
    QCOMPARE(r.status, 404);
    QCOMPARE(r.body, QByteArray("Not Found"));
}

void TestHttpsServer::answer_for_a_query_wins_over_its_path()
{
    m_server->set_response("/api", ScriptedResponse::json("\"path\""));
    m_server->set_response("/api?a=1", ScriptedResponse::json("\"query\""));
    const QSslConfiguration ssl = HttpsTestServer::client_configuration();
    QCOMPARE(get(m_server->url("/api?a=1"), ssl).body, QByteArray("\"query\""));
    QCOMPARE(get(m_server->url("/api?a=2"), ssl).body, QByteArray("\"path\""));
    QCOMPARE(get(m_server->url("/api"), ssl).body, QByteArray("\"path\""));
}

QTEST_GUILESS_MAIN(TestHttpsServer)
#include "test_https_server.moc"
