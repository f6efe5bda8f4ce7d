#include "history/desktop/show_requests.h"
#include "history/desktop/window_activation.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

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

// At most this many connections at once; each is dropped after kIdleMs. The server is looked at
// every kWatchMs and listens again if it stopped.
constexpr int kMaxConnections = 16;
constexpr int kIdleMs = 2000;
constexpr int kWatchMs = 5000;

QString lock_path(const QString &name)
{
#if defined(Q_OS_UNIX)
    return name + QStringLiteral(".lock"); // beside the socket, in the private folder
#else
    return QDir(QDir::tempPath()).filePath(name + QStringLiteral(".lock")); // the user's own temp folder
#endif
}

#if defined(Q_OS_UNIX)
// The folder for this user's socket `name`: $XDG_RUNTIME_DIR when it is fit, else one of ours in
// the temporary folder. Fit: a real folder (not a link), this user's, open to nobody else, and
// short enough for a socket's path (108 bytes with its end on Linux).
QString private_socket_folder(const QString &name, QString *problem)
{
    const auto short_enough = [&name](const QString &folder) {
        return QFile::encodeName(folder + QLatin1Char('/') + name).size() < int(sizeof(sockaddr_un::sun_path));
    };
    const auto fit = [](const QString &path, QString *why) {
        struct stat info {
        };
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
            *why = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
            *why = QStringLiteral("%1 is not a folder of this user's alone").arg(path);
            return false;
        }
        return true;
    };
    QString why;
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && short_enough(runtime) && fit(runtime, &why))
        return runtime;
    const QString own = QDir(QDir::tempPath()).filePath(QStringLiteral("snippora-%1").arg(::getuid()));
    if (!short_enough(own)) {
        why = QStringLiteral("the path of a socket in %1 would be too long").arg(own);
    } else {
        ::mkdir(QFile::encodeName(own).constData(), 0700); // an existing one is checked below
        if (fit(own, &why))
            return own;
    }
    if (problem)
        *problem = why;
    return QString();
}
#endif

// The process at the other end of a local socket runs as this user. Where the platform cannot
// tell (Windows: the pipe's access list already admits only this user), true.
bool peer_is_this_user(qintptr descriptor)
{
#if defined(Q_OS_LINUX)
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0
        && credentials.uid == ::getuid();
#else
    Q_UNUSED(descriptor);
    return true;
#endif
}

} // namespace

ShowRequests::ShowRequests(QObject *parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
{
    // Only this user's processes may connect (socket file mode, pipe access list).
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(kMaxConnections);
    connect(m_server, &QLocalServer::newConnection, this, &ShowRequests::take_connections);
    auto *watch = new QTimer(this);
    connect(watch, &QTimer::timeout, this, &ShowRequests::check_listening);
    watch->start(kWatchMs);
}

ShowRequests::~ShowRequests() = default;

QString ShowRequests::server_name(const QString &store_path, QString *problem)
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
    // Pipe names on Windows are shared by all users; the home folder keeps two users of one
    // shared folder apart.
    key += QLatin1Char('\n') + QDir::homePath();
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    const QString name = QStringLiteral("snippora-") + QString::fromLatin1(digest);
#if defined(Q_OS_UNIX)
    const QString private_folder = private_socket_folder(name, problem);
    return private_folder.isEmpty() ? QString() : private_folder + QLatin1Char('/') + name;
#else
    Q_UNUSED(problem);
    return name;
#endif
}

bool ShowRequests::listen(const QString &store_path, QString *problem)
{
    if (m_server->isListening())
        m_server->close();
    m_store_path = store_path;
    const QString name = server_name(store_path, problem);
    if (name.isEmpty())
        return false;
    // Probe first: listen() does not refuse a name in use everywhere. A second server on a
    // Windows pipe name shares the requests with the first, and on Unix (with the access option
    // set) Qt renames its new socket file over an existing one and takes the name away.
    if (someone_listens(name))
        return false;
    // The lock tells `--show` that an instance runs here even while it cannot answer at once.
    auto running = std::make_unique<files::LockedFile>();
    if (running->open(lock_path(name), true, problem) != files::LockedFile::Open::Held)
        return false; // another instance runs and is about to listen, or the folder is unfit
    bool listening = m_server->listen(name);
    if (!listening && m_server->serverError() == QAbstractSocket::AddressInUseError && !someone_listens(name)) {
        // A socket file nobody answers on, left by an instance that ended without closing it,
        // where listen() refuses to replace it.
        QLocalServer::removeServer(name);
        listening = m_server->listen(name);
    }
    if (!listening) {
        if (problem)
            *problem = m_server->errorString();
        return false;
    }
    m_running = std::move(running);
    return true;
}

bool ShowRequests::is_listening() const
{
    return m_server->isListening();
}

void ShowRequests::check_listening()
{
    // Only an instance that listened: one that left the name to another stays quiet.
    if (!m_running || m_server->isListening())
        return;
    m_running.reset();
    QString problem;
    const bool ok = listen(m_store_path, &problem);
    if (ok || !m_relisten_failed)
        emit listening_again(ok, problem);
    m_relisten_failed = !ok;
}

ShowRequests::Sent ShowRequests::send_show(const QString &store_path, int busy_timeout_ms)
{
    const QString name = server_name(store_path);
    if (name.isEmpty())
        return Sent::Nobody;
    // An instance runs on the store when it holds the lock (or answers: one that predates it).
    const bool running = [&] {
        // (A lock file that is not there reads as busy to open(): it went away meanwhile.)
        files::LockedFile probe;
        return QFileInfo::exists(lock_path(name))
            && probe.open(lock_path(name), false, nullptr) == files::LockedFile::Open::Busy;
    }();
    const QDeadlineTimer deadline(running ? busy_timeout_ms : kProbeTimeoutMs);
    do {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (!socket.waitForConnected(int(std::min<qint64>(deadline.remainingTime(), kProbeTimeoutMs)))) {
            if (!running)
                return Sent::Nobody;
            QThread::msleep(50); // busy: not accepting yet
            continue;
        }
        if (!peer_is_this_user(socket.socketDescriptor()))
            return Sent::Nobody; // another user's socket: never this instance's
        allow_other_process_to_activate();
        socket.write(kShowRequest);
        bool written = true;
        while (written && socket.bytesToWrite() > 0)
            written = socket.waitForBytesWritten(int(deadline.remainingTime()));
        while (written && !socket.canReadLine()) {
            if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
                break;
        }
        if (socket.canReadLine())
            return socket.readLine() == kAnswer ? Sent::Answered : Sent::NoAnswer;
        if (socket.state() == QLocalSocket::ConnectedState)
            break; // connected and still no answer: busy until the deadline
    } while (!deadline.hasExpired());
    return running ? Sent::NoAnswer : Sent::Nobody;
}

void ShowRequests::take_connections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // Only so many at once, each for a moment, and only from this user's processes: held
        // connections must not use up the program's descriptors.
        if (m_connections >= kMaxConnections || !peer_is_this_user(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_connections;
        connect(socket, &QObject::destroyed, this, [this] { --m_connections; });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { answer(socket); });
        QTimer::singleShot(kIdleMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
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
