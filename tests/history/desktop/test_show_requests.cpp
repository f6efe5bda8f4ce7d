#include "history/desktop/show_requests.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstring>
#include <future>
#include <memory>

#if defined(Q_OS_UNIX)
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

using history::ShowRequests;

class TestShowRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void name_follows_the_store_data();
    void name_follows_the_store();
    void request_reaches_the_listener();
    void nobody_listening_fails_at_once();
    void second_listener_leaves_the_first_alone();
    void stale_socket_is_taken_over();
    void other_store_other_listener();
    void idle_and_odd_clients_are_dropped();
    void socket_folder_is_this_users_alone();
    void busy_instance_is_waited_for_not_doubled();
    void held_connections_are_bounded();

private:
    QTemporaryDir m_tmp;
    QByteArray m_old_tmpdir;
    QByteArray m_old_runtime;
    QString m_old_cwd;
};

namespace {

// The sender blocks until the answer comes, so it runs beside the event loop that answers.
ShowRequests::Sent send_show_beside_event_loop(const QString &store_path, int timeout_ms = 5000)
{
    std::future<ShowRequests::Sent> sent = std::async(
        std::launch::async, [store_path, timeout_ms] { return ShowRequests::send_show(store_path, timeout_ms); });
    while (sent.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QTest::qWait(5);
    return sent.get();
}

#if defined(Q_OS_UNIX)
// The socket file: on Unix the name is its path.
QString socket_path(const QString &name)
{
    return name;
}

// A socket file as a killed instance leaves it: bound once, nobody accepting on it.
bool make_stale_socket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    if (native.size() >= int(sizeof(address.sun_path))) {
        ::close(fd);
        return false;
    }
    std::memcpy(address.sun_path, native.constData(), native.size());
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}
#endif

// The variable the temporary folder is read from first (GetTempPath reads TMP on Windows).
#if defined(Q_OS_WIN)
constexpr char kTempVariable[] = "TMP";
#else
constexpr char kTempVariable[] = "TMPDIR";
#endif

} // namespace

void TestShowRequests::initTestCase()
{
    // Socket files go to a folder of this test, not the machine's /tmp.
    QVERIFY(m_tmp.isValid());
    m_old_tmpdir = qgetenv(kTempVariable);
    qputenv(kTempVariable, QFile::encodeName(m_tmp.filePath("sockets")));
    QVERIFY(QDir().mkpath(m_tmp.filePath("sockets")));
    QCOMPARE(QDir::tempPath(), m_tmp.filePath("sockets"));
    m_old_cwd = QDir::currentPath();
    QVERIFY(QDir().mkpath(m_tmp.filePath("run/database")));
    QVERIFY(QDir().mkpath(m_tmp.filePath("other/database")));
    QVERIFY(QDir::setCurrent(m_tmp.filePath("run")));
    // This user's runtime folder, as a session has it: short, and open to nobody else.
    m_old_runtime = qgetenv("XDG_RUNTIME_DIR");
    QVERIFY(QDir().mkpath(m_tmp.filePath("runtime")));
    QVERIFY(QFile::setPermissions(m_tmp.filePath("runtime"),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_tmp.filePath("runtime")));
}

void TestShowRequests::cleanupTestCase()
{
    QDir::setCurrent(m_old_cwd);
    qputenv(kTempVariable, m_old_tmpdir);
    qputenv("XDG_RUNTIME_DIR", m_old_runtime);
}

void TestShowRequests::name_follows_the_store_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");

    const QString absolute = m_tmp.filePath("run/database/clipboard.db");
    QTest::newRow("relative and absolute") << "database/clipboard.db" << absolute << true;
    QTest::newRow("dot segments") << "./database/../database/clipboard.db" << absolute << true;
#if defined(Q_OS_UNIX)
    // (QFile::link makes a shell shortcut on Windows, which the file system does not follow.)
    QTest::newRow("through a link") << m_tmp.filePath("link/database/clipboard.db") << absolute << true;
#endif
    QTest::newRow("folder not there yet")
        << m_tmp.filePath("nowhere/database/clipboard.db") << m_tmp.filePath("nowhere/./database/clipboard.db") << true;
    QTest::newRow("other working directory") << m_tmp.filePath("other/database/clipboard.db") << absolute << false;
    QTest::newRow("other file name") << "database/other.db" << absolute << false;
}

void TestShowRequests::name_follows_the_store()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);

    QFile::link(m_tmp.filePath("run"), m_tmp.filePath("link"));
    const QString name_a = ShowRequests::server_name(a);
    const QString name_b = ShowRequests::server_name(b);
    QCOMPARE(name_a == name_b, same);
#if defined(Q_OS_UNIX)
    // A socket in this user's private folder (XDG_RUNTIME_DIR here), short and plain.
    const QRegularExpression plain("^" + QRegularExpression::escape(qEnvironmentVariable("XDG_RUNTIME_DIR"))
                                   + "/snippora-[0-9a-f]{24}$");
#else
    // A pipe's name, short and plain; the pipe's access list keeps others out.
    const QRegularExpression plain("^snippora-[0-9a-f]{24}$");
#endif
    QVERIFY2(plain.match(name_a).hasMatch(), qPrintable(name_a));
    QVERIFY2(plain.match(name_b).hasMatch(), qPrintable(name_b));
}

void TestShowRequests::socket_folder_is_this_users_alone()
{
#if !defined(Q_OS_UNIX)
    QSKIP("Windows names a pipe, with no folder of its own");
#else
    // A runtime folder open to others is passed over for a folder of ours in the temporary
    // folder, made 0700; one there that another could enter is refused with its reason.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QString open_folder = m_tmp.filePath("open-runtime");
    QVERIFY(QDir().mkpath(open_folder));
    QVERIFY(QFile::setPermissions(open_folder,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                      | QFileDevice::ReadOther | QFileDevice::ExeOther));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(open_folder));
    const QString own = QDir::tempPath() + QString("/snippora-%1").arg(::getuid());
    QString problem;
    const QString name = ShowRequests::server_name("database/clipboard.db", &problem);
    QVERIFY2(name.startsWith(own + "/snippora-"), qPrintable(name));
    QCOMPARE(QFileInfo(own).permissions()
                 & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther | QFileDevice::ReadGroup
                    | QFileDevice::WriteGroup | QFileDevice::ExeGroup),
             QFileDevice::Permissions());

    // A runtime folder whose path is too long for a socket's (108 bytes) is passed over too.
    const QString deep = m_tmp.filePath("runtime/" + QString("deep/").repeated(20));
    QVERIFY(QDir().mkpath(deep));
    QVERIFY(QFile::setPermissions(deep, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(deep));
    QVERIFY2(ShowRequests::server_name("database/clipboard.db").startsWith(own + "/snippora-"), qPrintable(deep));
    {
        ShowRequests deep_listener;
        QVERIFY(deep_listener.listen("database/clipboard.db"));
    }

    QVERIFY(QFile::setPermissions(own,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                      | QFileDevice::WriteOther | QFileDevice::ExeOther));
    QVERIFY(ShowRequests::server_name("database/clipboard.db", &problem).isEmpty());
    QVERIFY2(problem.contains("is not a folder of this user's alone"), qPrintable(problem));
    ShowRequests listener;
    QVERIFY(!listener.listen("database/clipboard.db", &problem));
    QVERIFY(!problem.isEmpty());
    QVERIFY(QDir(own).removeRecursively());
    qputenv("XDG_RUNTIME_DIR", runtime);
#endif
}

void TestShowRequests::busy_instance_is_waited_for_not_doubled()
{
    ShowRequests listener;
    QSignalSpy requested(&listener, &ShowRequests::show_requested);
    QVERIFY(listener.listen("database/clipboard.db"));
    // The instance does not turn to its event loop for 3 s (a long piece of work).
    std::future<ShowRequests::Sent> sent = std::async(
        std::launch::async, [] { return ShowRequests::send_show("database/clipboard.db", 20000); });
    QThread::msleep(3000);
    while (sent.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QTest::qWait(5);
    QCOMPARE(sent.get(), ShowRequests::Sent::Answered);
    QCOMPARE(requested.count(), 1);

    // One that never answers in time is told from one that is not there.
    sent = std::async(std::launch::async, [] { return ShowRequests::send_show("database/clipboard.db", 1000); });
    QCOMPARE(sent.get(), ShowRequests::Sent::NoAnswer);
}

void TestShowRequests::held_connections_are_bounded()
{
    ShowRequests listener;
    QSignalSpy requested(&listener, &ShowRequests::show_requested);
    QVERIFY(listener.listen("database/clipboard.db"));
    const QString name = ShowRequests::server_name("database/clipboard.db");
    // 40 clients connect and say nothing, from a thread of their own while this one serves: a
    // Windows pipe admits a client only once the server has made the next instance of it.
    struct Flood {
        int connected = 0;
        int held_after_wait = 0;
    };
    std::future<Flood> flood = std::async(std::launch::async, [name] {
        Flood result;
        std::vector<std::unique_ptr<QLocalSocket>> held;
        for (int i = 0; i < 40; ++i) {
            held.push_back(std::make_unique<QLocalSocket>());
            held.back()->connectToServer(name);
            if (held.back()->waitForConnected(5000))
                ++result.connected;
        }
        // Beyond a few at once they are closed at once, and the rest soon after: none is held long.
        for (const auto &socket : held) {
            if (socket->state() == QLocalSocket::ConnectedState && !socket->waitForDisconnected(5000))
                ++result.held_after_wait;
        }
        return result;
    });
    while (flood.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QTest::qWait(5);
    const Flood result = flood.get();
    QCOMPARE(result.connected, 40);
    QCOMPARE(result.held_after_wait, 0);
    QCOMPARE(send_show_beside_event_loop("database/clipboard.db"), ShowRequests::Sent::Answered);
    QCOMPARE(requested.count(), 1);
}

void TestShowRequests::request_reaches_the_listener()
{
    ShowRequests listener;
    QSignalSpy requested(&listener, &ShowRequests::show_requested);
    QVERIFY(listener.listen("database/clipboard.db"));
    QVERIFY(listener.is_listening());

    // The sender names the same store another way, as a second start in the same folder would.
    QCOMPARE(send_show_beside_event_loop(m_tmp.filePath("run/database/clipboard.db")), ShowRequests::Sent::Answered);
    QCOMPARE(requested.count(), 1);
    QCOMPARE(send_show_beside_event_loop("database/clipboard.db"), ShowRequests::Sent::Answered);
    QCOMPARE(requested.count(), 2);
}

void TestShowRequests::nobody_listening_fails_at_once()
{
    // Nobody ever listened on this store: no socket file at all, nor the lock beside it.
    QFile::remove(ShowRequests::server_name("database/clipboard.db") + ".lock");
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(ShowRequests::send_show("database/clipboard.db", 20000), ShowRequests::Sent::Nobody);
    // A start without a running instance goes on at once instead of waiting for the timeout.
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));

    // A listener that went away removes its name; a later request finds nobody again.
    {
        ShowRequests listener;
        QVERIFY(listener.listen("database/clipboard.db"));
    }
#if defined(Q_OS_UNIX)
    QVERIFY(!QFile::exists(socket_path(ShowRequests::server_name("database/clipboard.db"))));
#endif
    clock.restart();
    QCOMPARE(ShowRequests::send_show("database/clipboard.db", 20000), ShowRequests::Sent::Nobody);
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
}

void TestShowRequests::second_listener_leaves_the_first_alone()
{
    auto first = std::make_unique<ShowRequests>();
    ShowRequests second;
    QSignalSpy first_requested(first.get(), &ShowRequests::show_requested);
    QSignalSpy second_requested(&second, &ShowRequests::show_requested);
    QVERIFY(first->listen("database/clipboard.db"));
    QVERIFY(!second.listen("database/clipboard.db"));
    QVERIFY(!second.is_listening());

    QCOMPARE(send_show_beside_event_loop("database/clipboard.db"), ShowRequests::Sent::Answered);
    QCOMPARE(first_requested.count(), 1);
    QCOMPARE(second_requested.count(), 0);

    // Once the first one ends, the second may listen in its place.
    first.reset();
    QVERIFY(second.listen("database/clipboard.db"));
    QCOMPARE(send_show_beside_event_loop("database/clipboard.db"), ShowRequests::Sent::Answered);
    QCOMPARE(second_requested.count(), 1);
}

void TestShowRequests::stale_socket_is_taken_over()
{
#if !defined(Q_OS_UNIX)
    QSKIP("A pipe ends with the last process that holds it: Windows leaves nothing stale behind");
#else
    const QString name = ShowRequests::server_name("database/clipboard.db");
    QVERIFY(make_stale_socket(socket_path(name)));
    QVERIFY(QFile::exists(socket_path(name)));
    QCOMPARE(ShowRequests::send_show("database/clipboard.db", 2000), ShowRequests::Sent::Nobody);

    ShowRequests listener;
    QSignalSpy requested(&listener, &ShowRequests::show_requested);
    QVERIFY(listener.listen("database/clipboard.db"));
    QCOMPARE(send_show_beside_event_loop("database/clipboard.db"), ShowRequests::Sent::Answered);
    QCOMPARE(requested.count(), 1);
#endif
}

void TestShowRequests::other_store_other_listener()
{
    ShowRequests here;
    ShowRequests there;
    QSignalSpy here_requested(&here, &ShowRequests::show_requested);
    QSignalSpy there_requested(&there, &ShowRequests::show_requested);
    const QString other_store = m_tmp.filePath("other/database/clipboard.db");
    QVERIFY(here.listen("database/clipboard.db"));
    QVERIFY(there.listen(other_store));

    QCOMPARE(send_show_beside_event_loop(other_store), ShowRequests::Sent::Answered);
    QCOMPARE(here_requested.count(), 0);
    QCOMPARE(there_requested.count(), 1);
}

void TestShowRequests::idle_and_odd_clients_are_dropped()
{
    ShowRequests listener;
    QSignalSpy requested(&listener, &ShowRequests::show_requested);
    QVERIFY(listener.listen("database/clipboard.db"));
    const QString name = ShowRequests::server_name("database/clipboard.db");

    // A line that is not a request: no window, no answer, the connection is closed.
    QLocalSocket odd;
    odd.connectToServer(name);
    QVERIFY(odd.waitForConnected(2000));
    odd.write("hide\n");
    QTRY_COMPARE(odd.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(odd.readAll(), QByteArray());

    // Endless bytes without a line break are cut off.
    QLocalSocket flood;
    flood.connectToServer(name);
    QVERIFY(flood.waitForConnected(2000));
    flood.write(QByteArray(4096, 's'));
    QTRY_COMPARE(flood.state(), QLocalSocket::UnconnectedState);

    // A client that connects and says nothing does not block the next request.
    QLocalSocket idle;
    idle.connectToServer(name);
    QVERIFY(idle.waitForConnected(2000));
    QCOMPARE(send_show_beside_event_loop("database/clipboard.db"), ShowRequests::Sent::Answered);
    QCOMPARE(requested.count(), 1);
}

QTEST_MAIN(TestShowRequests)
#include "test_show_requests.moc"
