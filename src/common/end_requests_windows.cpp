#include "common/end_requests.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>

#include <windows.h>

namespace {

EndRequests *g_requests = nullptr;
std::function<void()> g_last_words;

// The console's close, log-off and shut-down events arrive on a thread of the system's; the
// process ends when the handler returns, so what is not saved is saved here and now.
BOOL WINAPI on_console_event(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        if (g_requests)
            QMetaObject::invokeMethod(
                g_requests, [] { emit g_requests->requested(QStringLiteral("Ctrl+C")); }, Qt::QueuedConnection);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        if (g_last_words)
            g_last_words();
        return FALSE;
    default:
        return FALSE;
    }
}

// WM_ENDSESSION: the session ends once the window procedure returns.
class SessionEndFilter : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray &type, void *message, long *) override
    {
        if (type == "windows_generic_MSG") {
            const MSG *msg = static_cast<const MSG *>(message);
            if (msg->message == WM_ENDSESSION && msg->wParam && g_last_words)
                g_last_words();
        }
        return false;
    }
};

// A request to close from outside: `taskkill` without /F, an installer, the task manager's "End
// task" post WM_CLOSE to every top-level window of the process. The tray icon's hidden window is
// one of them, and Qt turns its WM_CLOSE into a spontaneous QEvent::Quit for the application,
// which closes the windows and quits. Taken here first, it ends the program the orderly way (the
// window's close then accepts instead of hiding to the tray), and the log says why it ended.
class CloseRequestFilter : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Quit && event->spontaneous() && watched == QCoreApplication::instance()
            && g_requests)
            emit g_requests->requested(QStringLiteral("close request (WM_CLOSE)"));
        return false;
    }
};

} // namespace

struct EndRequests::Private {
    SessionEndFilter filter;
    CloseRequestFilter close_requests;
};

void EndRequests::ignore_broken_pipes()
{
    // A closed standard output makes writes fail on Windows; nothing ends the process.
}

EndRequests::EndRequests(std::function<void()> last_words, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    g_requests = this;
    g_last_words = std::move(last_words);
    SetConsoleCtrlHandler(on_console_event, TRUE);
    QCoreApplication::instance()->installNativeEventFilter(&d->filter);
    QCoreApplication::instance()->installEventFilter(&d->close_requests);
}

EndRequests::~EndRequests()
{
    QCoreApplication::instance()->removeNativeEventFilter(&d->filter);
    QCoreApplication::instance()->removeEventFilter(&d->close_requests);
    SetConsoleCtrlHandler(on_console_event, FALSE);
    g_requests = nullptr;
    g_last_words = nullptr;
}
