#pragma once

#include <QObject>

#include <functional>
#include <memory>

// Requests to end the program that come from outside its window: SIGTERM, SIGINT and SIGHUP on
// Unix; the console's close event and the end of the session on Windows. Each arrives as
// requested() on the thread of the event loop, so that the program ends the same orderly way as
// through its own Exit command. Once the object is gone (the program is ending), further signals
// are ignored, so that a second request cannot cut that ending short. Writing to a standard
// output that nobody reads any more never ends the program (SIGPIPE is ignored).
//
// Some endings leave no time for the event loop: the session ends, the console closes. For those
// the `last_words` given here run at once, on whatever thread the system calls, and must finish
// quickly (the program saves what it has not saved yet). One object per process; one
// implementation per platform (end_requests_posix.cpp, end_requests_windows.cpp).
class EndRequests : public QObject
{
    Q_OBJECT

public:
    explicit EndRequests(std::function<void()> last_words, QObject *parent = nullptr);
    ~EndRequests() override;

    // SIGPIPE and the like: done as early as possible in main, before anything is written or
    // opened. A standard stream that was closed at start is given the null device, so that no
    // file the program opens takes its number and receives what is written to standard output.
    static void ignore_broken_pipes();

signals:
    void requested(const QString &reason);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
