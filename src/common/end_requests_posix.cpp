#include "common/end_requests.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The handler may only do what is safe in a signal handler: it writes the signal's number to a
// pipe that the event loop watches.
int g_pipe[2] = {-1, -1};

void on_signal(int number)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    (void)!::write(g_pipe[1], &byte, 1);
    errno = saved;
}

const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

QString name_of(int number)
{
    switch (number) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("signal %1").arg(number);
    }
}

} // namespace

struct EndRequests::Private {
    QSocketNotifier *notifier = nullptr;
};

void EndRequests::ignore_broken_pipes()
{
    std::signal(SIGPIPE, SIG_IGN);
    // A standard stream that was closed when we were started would be taken by the next file we
    // open (the log, the X connection, a journal), and standard-output lines would land in it.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number, which is `fd` itself unless a lower stream is still missing.
        const int null = ::open("/dev/null", O_RDWR);
        if (null > fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

EndRequests::EndRequests(std::function<void()> last_words, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    // Every ending here passes through the event loop; nothing needs the last words.
    Q_UNUSED(last_words);
    if (::pipe(g_pipe) != 0)
        return;
    for (int fd : g_pipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    d->notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(d->notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        while (::read(g_pipe[0], &byte, 1) == 1)
            emit requested(name_of(byte));
    });
    struct sigaction action {
    };
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : kSignals)
        ::sigaction(number, &action, nullptr);
}

EndRequests::~EndRequests()
{
    if (d->notifier) {
        // The program is ending once this object goes (the window goes with it). A request that
        // comes now finds that ending under way: it is ignored, where the system's default would
        // end the process halfway through closing the store and the log, with a status of failure.
        for (int number : kSignals)
            std::signal(number, SIG_IGN);
        ::close(g_pipe[0]);
        ::close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = -1;
    }
}
