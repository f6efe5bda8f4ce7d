#include "history/show_requests.h"
#include "history/window_activation.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

namespace history {

namespace {

const QByteArray kShowRequest = QByteArrayLiteral("show\n");
const QByteArray kAnswer = QByteArrayLiteral("ok\n");
// Longer than any request; a client that sends more without a line break is cut off.
constexpr qint64 kMaxRequest = 64;
// How long a probe waits for a connection before it counts the name as stale.
constexpr int kProbeTimeoutMs = 1000;

// Someone accepts connections on `name`. A probe sends nothing; the listener drops it.
bool someone_listens(const QString &name)
{
    QLocalSocket probe;
    probe.connectToServer(name);
    const bool connected = probe.waitForConnected(kProbeTimeoutMs);
    probe.abort();
    return connected;
}

} // namespace

ShowRequests::ShowRequests(QObject *parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
{
    // Only this user's processes may connect (socket file mode, pipe access list).
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &ShowRequests::take_connections);
}

ShowRequests::~ShowRequests() = default;

QString ShowRequests::server_name(const QString &store_path)
{
    const QFileInfo store(store_path);
    // The folder's canonical path, where it exists, so that links and spellings of one folder
    // meet on one name.
    QString folder = QFileInfo(store.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        folder = QDir::cleanPath(store.absolutePath());
    QString key = folder + QLatin1Char('/') + store.fileName();
#if defined(Q_OS_WIN)
    key = key.toLower(); // the file system ignores case; so must the name
#endif
    // Pipe names on Windows and /tmp on Linux are shared by all users; the home folder keeps
    // two users of one shared folder apart.
    key += QLatin1Char('\n') + QDir::homePath();
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    return QStringLiteral("snippora-") + QString::fromLatin1(digest);
}

bool ShowRequests::listen(const QString &store_path)
{
    if (m_server->isListening())
        m_server->close();
    const QString name = server_name(store_path);
    // Probe first: listen() does not refuse a name in use everywhere. A second server on a
    // Windows pipe name shares the requests with the first, and on Unix (with the access option
    // set) Qt renames its new socket file over an existing one and takes the name away.
    if (someone_listens(name))
        return false;
    if (m_server->listen(name))
        return true;
    if (m_server->serverError() != QAbstractSocket::AddressInUseError)
        return false;
    // A socket file nobody answers on, left by an instance that ended without closing it, where
    // listen() refuses to replace it. Probe once more in case another instance began to listen
    // meanwhile.
    if (someone_listens(name))
        return false;
    QLocalServer::removeServer(name);
    return m_server->listen(name);
}

bool ShowRequests::is_listening() const
{
    return m_server->isListening();
}

bool ShowRequests::send_show(const QString &store_path, int timeout_ms)
{
    const QDeadlineTimer deadline(timeout_ms);
    QLocalSocket socket;
    socket.connectToServer(server_name(store_path));
    if (!socket.waitForConnected(timeout_ms))
        return false;
    allow_other_process_to_activate();
    socket.write(kShowRequest);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return false;
    }
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    return socket.readLine() == kAnswer;
}

void ShowRequests::take_connections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { answer(socket); });
    }
}

void ShowRequests::answer(QLocalSocket *socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxRequest) {
            socket->abort();
            socket->deleteLater();
        }
        return;
    }
    if (socket->readLine(kMaxRequest) == kShowRequest) {
        emit show_requested();
        socket->write(kAnswer);
    }
    socket->disconnectFromServer();
}

} // namespace history
