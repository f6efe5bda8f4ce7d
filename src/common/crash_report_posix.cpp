#include "common/crash_report.h"

#include <execinfo.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

namespace crash_report {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGILL, SIGFPE};

const char *signal_name(int signal_number)
{
    switch (signal_number) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGABRT:
        return "SIGABRT";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    default:
        return "?";
    }
}

void write_text(const char *text)
{
    for (ssize_t left = ssize_t(strlen(text)); left > 0;) {
        const ssize_t written = write(STDERR_FILENO, text, size_t(left));
        if (written <= 0)
            return;
        text += written;
        left -= written;
    }
}

// Only what may run inside a signal handler: write(), and backtrace() once it has been called
// before (its first call loads the unwinder).
void on_fatal_signal(int signal_number)
{
    write_text("\nsnippora: fatal signal ");
    write_text(signal_name(signal_number));
    write_text("; stack of the thread it hit (resolve with addr2line -f -C -e <binary> <offset>):\n");
    void *frames[64];
    const int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
    write_text("snippora: end of stack\n");
    // The handler was reset on entry: the signal now does what it would have done.
    raise(signal_number);
}

} // namespace

void install()
{
    void *warm_up[1];
    backtrace(warm_up, 1);

    // A stack of its own, so that a stack overflow can still be reported.
    static char alternate_stack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof alternate_stack;
    sigaltstack(&stack, nullptr);

    struct sigaction action {
    };
    action.sa_handler = on_fatal_signal;
    action.sa_flags = SA_RESETHAND | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signal_number : kFatalSignals)
        sigaction(signal_number, &action, nullptr);
}

} // namespace crash_report
