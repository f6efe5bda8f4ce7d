#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpServer>
#include <QUrl>

class QSslSocket;

// One scripted answer of HttpsTestServer.
struct ScriptedResponse {
    int status = 200;
    QByteArray reason; // empty: a standard phrase for the status
    QList<QPair<QByteArray, QByteArray>> headers;
    // The body, sent piece by piece with `pause_ms` between the pieces. Content-Length is the
    // total, so a client sees one body arriving slowly.
    QList<QByteArray> body_pieces;
    int pause_ms = 0;
    // Accept the request, read it, and never send a byte back.
    bool never_answer = false;
    // Announce the whole body but close the connection after the first piece.
    bool cut_after_first_piece = false;

    static ScriptedResponse json(const QByteArray &body, int status = 200);
    static ScriptedResponse text(int status, const QByteArray &body, const QByteArray &content_type = "text/plain");
    static ScriptedResponse redirect(const QByteArray &location, int status = 302);
    static ScriptedResponse silent();
};

// What the server received for one request.
struct RecordedRequest {
    QByteArray method;
    QByteArray target;                            // path and query exactly as sent, e.g. /api?action=x
    QByteArray path;                              // target without the query
    QByteArray query;                             // after '?', still encoded; empty without one
    QList<QPair<QByteArray, QByteArray>> headers; // in the order received, names as sent

    // Value of the first header whose name matches case-insensitively; null when absent.
    QByteArray header(const QByteArray &name) const;
    int header_count(const QByteArray &name) const;
};

// A small HTTPS/1.1 server on 127.0.0.1 for tests. Its certificate (for 127.0.0.1 and localhost)
// is signed by a throwaway CA made when the build is configured; a client trusts it through
// client_configuration() and keeps verifying the peer. Each connection serves one request and is
// closed afterwards. Runs on the thread that creates it, so a client that waits in a local event
// loop on the same thread is served.
class HttpsTestServer : public QTcpServer
{
    Q_OBJECT

public:
    explicit HttpsTestServer(QObject *parent = nullptr);
    ~HttpsTestServer() override;

    // Listens on 127.0.0.1 at a free port. False when the certificate files are missing or
    // no port could be had.
    bool start();
    QString error_text() const { return m_error; }

    // https://127.0.0.1:<port><path>
    QUrl url(const QString &path_and_query) const;

    // The answer for requests to `path_or_target`: a path alone answers every query on it; a
    // path with its query ("/api?x=1", exactly as sent) answers that query only and wins over
    // the path alone. Anything unscripted gets 404 "Not Found".
    void set_response(const QByteArray &path_or_target, const ScriptedResponse &response);
    void clear_responses();

    const QList<RecordedRequest> &requests() const { return m_requests; }
    void clear_requests() { m_requests.clear(); }
    // Connections whose TLS handshake failed (e.g. a client that did not trust us).
    int failed_handshakes() const { return m_failed_handshakes; }

    // The throwaway CA that signed the server certificate.
    static QList<QSslCertificate> ca_certificates();
    // The platform default configuration with the test CA as its only trusted root;
    // peer verification stays as in the default (on).
    static QSslConfiguration client_configuration();

    // A loopback port on which nothing listens right now.
    static quint16 unused_port();

signals:
    void request_received(const RecordedRequest &request);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void on_ready_read(QSslSocket *socket);
    void respond(QSslSocket *socket, const RecordedRequest &request);
    void send_piece(QSslSocket *socket, QList<QByteArray> pieces, int pause_ms);

    QHash<QByteArray, ScriptedResponse> m_responses;
    QList<RecordedRequest> m_requests;
    QHash<QSslSocket *, QByteArray> m_buffers;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QString m_error;
    int m_failed_handshakes = 0;
};
