#include "support/https_server.h"

#include "https_test_tls.h"

#include <QFile>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>

namespace {

QByteArray read_file(const char *path)
{
    QFile file(QString::fromUtf8(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QByteArray reason_phrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

ScriptedResponse ScriptedResponse::json(const QByteArray &body, int status)
{
    ScriptedResponse r;
    r.status = status;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    r.body_pieces.append(body);
    return r;
}

ScriptedResponse ScriptedResponse::text(int status, const QByteArray &body, const QByteArray &content_type)
{
    ScriptedResponse r;
    r.status = status;
    r.headers.append(qMakePair(QByteArray("Content-Type"), content_type));
    r.body_pieces.append(body);
    return r;
}

ScriptedResponse ScriptedResponse::redirect(const QByteArray &location, int status)
{
    ScriptedResponse r;
    r.status = status;
    r.headers.append(qMakePair(QByteArray("Location"), location));
    return r;
}

ScriptedResponse ScriptedResponse::silent()
{
    ScriptedResponse r;
    r.never_answer = true;
    return r;
}

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

int RecordedRequest::header_count(const QByteArray &name) const
{
    int n = 0;
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            ++n;
    }
    return n;
}

HttpsTestServer::HttpsTestServer(QObject *parent)
    : QTcpServer(parent)
{}

HttpsTestServer::~HttpsTestServer()
{
    close();
}

bool HttpsTestServer::start()
{
    m_certificate = QSslCertificate(read_file(SNIPPORA_TEST_TLS_SERVER_CERT), QSsl::Pem);
    m_key = QSslKey(read_file(SNIPPORA_TEST_TLS_SERVER_KEY), QSsl::Ec, QSsl::Pem);
    if (m_certificate.isNull() || m_key.isNull()) {
        m_error = QStringLiteral("test certificate or key unreadable in " SNIPPORA_TEST_TLS_DIR);
        return false;
    }
    if (!listen(QHostAddress::LocalHost, 0)) {
        m_error = errorString();
        return false;
    }
    return true;
}

QUrl HttpsTestServer::url(const QString &path_and_query) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(serverPort()).arg(path_and_query));
}

void HttpsTestServer::set_response(const QByteArray &path_or_target, const ScriptedResponse &response)
{
    m_responses.insert(path_or_target, response);
}

void HttpsTestServer::clear_responses()
{
    m_responses.clear();
}

QList<QSslCertificate> HttpsTestServer::ca_certificates()
{
    return QSslCertificate::fromData(read_file(SNIPPORA_TEST_TLS_CA_CERT), QSsl::Pem);
}

QSslConfiguration HttpsTestServer::client_configuration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Setting the list also stops the on-demand loading of the system roots.
    configuration.setCaCertificates(ca_certificates());
    return configuration;
}

quint16 HttpsTestServer::unused_port()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void HttpsTestServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(m_certificate);
    socket->setPrivateKey(m_key);
    socket->setPeerVerifyMode(QSslSocket::VerifyNone); // no client certificates
    socket->setProtocol(QSsl::TlsV1_2OrLater);
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { on_ready_read(socket); });
    connect(socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::SslHandshakeFailedError)
            ++m_failed_handshakes;
    });
    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
        m_buffers.remove(socket);
        socket->deleteLater();
    });
    m_buffers.insert(socket, {});
    socket->startServerEncryption();
}

void HttpsTestServer::on_ready_read(QSslSocket *socket)
{
    auto it = m_buffers.find(socket);
    if (it == m_buffers.end())
        return; // answered already; anything more is ignored
    it->append(socket->readAll());
    const int end = it->indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QList<QByteArray> lines = it->left(end).split('\n');
    m_buffers.erase(it);

    RecordedRequest request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    const int q = request.target.indexOf('?');
    request.path = q < 0 ? request.target : request.target.left(q);
    request.query = q < 0 ? QByteArray() : request.target.mid(q + 1);
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        request.headers.append(qMakePair(line.left(colon).trimmed(), line.mid(colon + 1).trimmed()));
    }
    m_requests.append(request);
    emit request_received(request);
    respond(socket, request);
}

void HttpsTestServer::respond(QSslSocket *socket, const RecordedRequest &request)
{
    const ScriptedResponse response = m_responses.contains(request.target)
        ? m_responses.value(request.target)
        : m_responses.value(request.path, ScriptedResponse::text(404, "Not Found"));
    if (response.never_answer)
        return; // the socket stays open until the client gives up or the server goes

    QByteArray body;
    for (const QByteArray &piece : response.body_pieces)
        body += piece;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
        + (response.reason.isEmpty() ? reason_phrase(response.status) : response.reason) + "\r\n";
    for (const auto &h : response.headers)
        head += h.first + ": " + h.second + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    QList<QByteArray> pieces = response.body_pieces;
    if (response.cut_after_first_piece && pieces.size() > 1)
        pieces = pieces.mid(0, 1);
    send_piece(socket, pieces, response.pause_ms);
}

void HttpsTestServer::send_piece(QSslSocket *socket, QList<QByteArray> pieces, int pause_ms)
{
    if (pieces.isEmpty()) {
        socket->disconnectFromHost(); // after the buffered bytes are written
        return;
    }
    socket->write(pieces.takeFirst());
    socket->flush();
    if (pieces.isEmpty()) {
        socket->disconnectFromHost();
        return;
    }
    QPointer<QSslSocket> guard(socket);
    QTimer::singleShot(pause_ms, this, [this, guard, pieces, pause_ms] {
        if (guard)
            send_piece(guard, pieces, pause_ms);
    });
}
