#include "update/raw_https_server.h"

#include "https_test_tls.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QUrl>

#include <memory>

namespace {

QByteArray read_file(const char *path)
{
    QFile file(QString::fromUtf8(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

bool RawHttpsServer::start(const QByteArray &answer)
{
    m_answer = answer;
    return listen(QHostAddress::LocalHost, 0);
}

QUrl RawHttpsServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(serverPort()).arg(path));
}

void RawHttpsServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(QSslCertificate(read_file(SNIPPORA_TEST_TLS_SERVER_CERT), QSsl::Pem));
    socket->setPrivateKey(QSslKey(read_file(SNIPPORA_TEST_TLS_SERVER_KEY), QSsl::Ec, QSsl::Pem));
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    struct State {
        QByteArray head;
        bool answered = false;
    };
    auto state = std::make_shared<State>();
    connect(socket, &QSslSocket::readyRead, this, [this, socket, state] {
        if (state->answered)
            return;
        state->head.append(socket->readAll());
        if (!state->head.contains("\r\n\r\n"))
            return;
        state->answered = true;
        ++m_requests;
        socket->write(m_answer);
        socket->disconnectFromHost();
    });
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    socket->startServerEncryption();
}
