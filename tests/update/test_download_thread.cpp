#include "support/https_server.h"
#include "update/async_download_thread.h"
#include "update/raw_https_server.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The download worker against servers on 127.0.0.1. Every signal is recorded on this (the
// user-interface) thread through a queued connection, as the program receives them.
class TestDownloadThread : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void streams_the_body_piece_by_piece();
    void follows_redirects_to_https();
    void empty_body_gives_an_empty_archive();
    void without_a_size_reports_total_zero();
    void fails_before_creating_the_archive_data();
    void fails_before_creating_the_archive();
    void cancel_stops_without_another_signal();

private:
    // Runs `worker` to its end and gives every signal it sent, in order of arrival.
    QStringList run(AsyncDownloadThread &worker);
    void record(AsyncDownloadThread &worker);
    QString save_path() const { return m_dir->filePath("archive.zip"); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<HttpsTestServer> m_server;
    QStringList m_events;
};

void TestDownloadThread::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_server = std::make_unique<HttpsTestServer>();
    QVERIFY2(m_server->start(), qPrintable(m_server->error_text()));
    m_events.clear();
}

void TestDownloadThread::cleanup()
{
    m_server.reset();
    m_dir.reset();
}

void TestDownloadThread::record(AsyncDownloadThread &worker)
{
    connect(
        &worker, &AsyncDownloadThread::update_progress, this,
        [this](qint64 written, qint64 total) { m_events << QString("progress %1/%2").arg(written).arg(total); },
        Qt::QueuedConnection);
    connect(
        &worker, &AsyncDownloadThread::download_complete, this,
        [this](const QString &path) { m_events << "complete " + path; }, Qt::QueuedConnection);
    connect(
        &worker, &AsyncDownloadThread::download_error, this,
        [this](const QString &description) { m_events << "error " + description; }, Qt::QueuedConnection);
}

QStringList TestDownloadThread::run(AsyncDownloadThread &worker)
{
    record(worker);
    worker.start();
    // The server runs on this thread, so this waits with the event loop turning.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(worker.isFinished(), 60000); }();
    QCoreApplication::sendPostedEvents();
    return m_events;
}

void TestDownloadThread::streams_the_body_piece_by_piece()
{
    ScriptedResponse response;
    response.body_pieces = {QByteArray(60, 'a'), QByteArray(60, 'b'), QByteArray(80, 'c')};
    response.pause_ms = 250; // each piece arrives on its own
    m_server->set_response("/update.zip", response);

    AsyncDownloadThread worker(m_server->url("/update.zip").toString(), save_path(),
                               HttpsTestServer::client_configuration());
    const QStringList events = run(worker);

    QCOMPARE(events,
             QStringList({"progress 60/200", "progress 120/200", "progress 200/200", "complete " + save_path()}));
    QFile file(save_path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray(60, 'a') + QByteArray(60, 'b') + QByteArray(80, 'c'));
    QCOMPARE(m_server->requests().size(), 1);
    const RecordedRequest &request = m_server->requests().first();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.header_count("API_KEY"), 0);
}

void TestDownloadThread::follows_redirects_to_https()
{
    m_server->set_response("/old.zip", ScriptedResponse::redirect("/moved.zip", 301));
    m_server->set_response("/moved.zip", ScriptedResponse::redirect(m_server->url("/final.zip").toEncoded(), 307));
    m_server->set_response("/final.zip", ScriptedResponse::text(200, "PK-archive", "application/zip"));

    AsyncDownloadThread worker(m_server->url("/old.zip").toString(), save_path(),
                               HttpsTestServer::client_configuration());
    const QStringList events = run(worker);

    QCOMPARE(events, QStringList({"progress 10/10", "complete " + save_path()}));
    QStringList paths;
    for (const RecordedRequest &request : m_server->requests())
        paths << QString::fromLatin1(request.path);
    QCOMPARE(paths, QStringList({"/old.zip", "/moved.zip", "/final.zip"}));
    QFile file(save_path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("PK-archive"));
}

void TestDownloadThread::empty_body_gives_an_empty_archive()
{
    m_server->set_response("/empty.zip", ScriptedResponse::text(200, "", "application/zip"));
    QFile::remove(save_path());
    {
        QFile stale(save_path());
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("left from an earlier try");
    }

    AsyncDownloadThread worker(m_server->url("/empty.zip").toString(), save_path(),
                               HttpsTestServer::client_configuration());
    QCOMPARE(run(worker), QStringList({"complete " + save_path()}));
    QVERIFY(QFile::exists(save_path()));
    QCOMPARE(QFileInfo(save_path()).size(), 0);
}

void TestDownloadThread::without_a_size_reports_total_zero()
{
    RawHttpsServer raw;
    QVERIFY(raw.start("HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nConnection: close\r\n\r\n"
                      "no size given"));
    AsyncDownloadThread worker(raw.url("/a.zip").toString(), save_path(), HttpsTestServer::client_configuration());
    const QStringList events = run(worker);

    QVERIFY2(!events.isEmpty() && events.last() == "complete " + save_path(), qPrintable(events.join('|')));
    for (int i = 0; i + 1 < events.size(); ++i)
        QVERIFY2(events[i].startsWith("progress ") && events[i].endsWith("/0"), qPrintable(events[i]));
    QCOMPARE(events.at(events.size() - 2), QString("progress 13/0"));
    QFile file(save_path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("no size given"));
}

void TestDownloadThread::fails_before_creating_the_archive_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("error"); // part of the description
    QTest::addColumn<int>("requests");  // requests the scripted server received

    QTest::newRow("status 404") << "404"
                                << "404" << 1;
    QTest::newRow("status 500") << "500"
                                << "500" << 1;
    QTest::newRow("http address is not requested") << "http"
                                                   << "is not an HTTPS address" << 0;
    QTest::newRow("other scheme") << "ftp"
                                  << "is not an HTTPS address" << 0;
    QTest::newRow("redirect to http is refused") << "redirect-http"
                                                 << "is not an HTTPS address" << 1;
    QTest::newRow("more than 10 redirects") << "redirect-loop"
                                            << "redirect" << 11;
    QTest::newRow("certificate from an unknown CA") << "untrusted"
                                                    << "" << 0;
    QTest::newRow("nobody listening") << "refused"
                                      << "" << 0;
    QTest::newRow("unreadable Content-Length") << "bad-length"
                                               << "Content-Length \"twelve\"" << 0;
    QTest::newRow("archive folder missing") << "no-folder"
                                            << "cannot be created" << 1;
}

void TestDownloadThread::fails_before_creating_the_archive()
{
    QFETCH(QString, setup);
    QFETCH(QString, error);
    QFETCH(int, requests);

    RawHttpsServer raw;
    QString url = m_server->url("/update.zip").toString();
    QString target = save_path();
    QSslConfiguration ssl = HttpsTestServer::client_configuration();
    m_server->set_response("/update.zip", ScriptedResponse::text(200, "body", "application/zip"));
    if (setup == "404" || setup == "500") {
        m_server->set_response("/update.zip", ScriptedResponse::text(setup.toInt(), "failure page"));
    } else if (setup == "http") {
        url.replace("https:", "http:");
    } else if (setup == "ftp") {
        url.replace("https:", "ftp:");
    } else if (setup == "redirect-http") {
        QUrl plain = m_server->url("/plain.zip");
        plain.setScheme("http");
        m_server->set_response("/update.zip", ScriptedResponse::redirect(plain.toEncoded()));
    } else if (setup == "redirect-loop") {
        m_server->set_response("/update.zip", ScriptedResponse::redirect("/update.zip"));
    } else if (setup == "untrusted") {
        ssl = QSslConfiguration::defaultConfiguration(); // the system's CAs only
    } else if (setup == "refused") {
        url = QString("https://127.0.0.1:%1/update.zip").arg(HttpsTestServer::unused_port());
    } else if (setup == "bad-length") {
        QVERIFY(raw.start("HTTP/1.1 200 OK\r\nContent-Length: twelve\r\nConnection: close\r\n\r\n"
                          "twelve bytes"));
        url = raw.url("/update.zip").toString();
    } else if (setup == "no-folder") {
        target = m_dir->filePath("missing/archive.zip");
    }

    AsyncDownloadThread worker(url, target, ssl);
    const QStringList events = run(worker);

    QCOMPARE(events.size(), 1);
    QVERIFY2(events.first().startsWith("error ") && events.first().contains(error), qPrintable(events.first()));
    QVERIFY(!QFile::exists(target));
    QCOMPARE(m_server->requests().size(), requests);
    if (setup == "bad-length")
        QCOMPARE(raw.requests(), 1);
}

void TestDownloadThread::cancel_stops_without_another_signal()
{
    ScriptedResponse response;
    response.body_pieces = {QByteArray(100, 'a'), QByteArray(100, 'b')};
    response.pause_ms = 3000; // the second piece would come long after the cancel
    m_server->set_response("/slow.zip", response);

    AsyncDownloadThread worker(m_server->url("/slow.zip").toString(), save_path(),
                               HttpsTestServer::client_configuration());
    record(worker);
    worker.start();
    QTRY_VERIFY_WITH_TIMEOUT(!m_events.isEmpty(), 30000);
    worker.cancel();
    worker.wait();
    // Let the server send its second piece to a client that is gone.
    QTest::qWait(3500);
    QCoreApplication::sendPostedEvents();

    QCOMPARE(m_events, QStringList({"progress 100/200"}));
    QCOMPARE(QFileInfo(save_path()).size(), 100);
}

QTEST_GUILESS_MAIN(TestDownloadThread)
#include "test_download_thread.moc"
