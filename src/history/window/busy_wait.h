#pragma once

#include <QString>

#include <atomic>
#include <functional>

class QWidget;

namespace history {

// The one way the window waits for an answer it cannot go on without. The event loop keeps
// running: painting, clipboard changes (captured and stored as ever) and the answers of the
// store's threads go on; clicks and keys wait until the wait is over (or go to the progress
// dialog, once it shows). A busy cursor shows when it takes more than a moment.
struct BusyWait {
    // The window the progress dialog belongs to.
    QWidget *parent = nullptr;
    // With `done` set: after half a second, a progress dialog (modal to the window) titled
    // `title` shows `label` and how far `done` is of `total`; its Cancel sets *cancel.
    QString title;
    QString label;
    qint64 total = 0;
    const std::atomic<qint64> *done = nullptr;
    std::atomic<bool> *cancel = nullptr;
    // With `note` set: after `note_after_ms`, a small window without a frame in the middle of the
    // screen says what note() gives (no busy cursor: nothing is under the pointer to wait for).
    std::function<QString()> note;
    int note_after_ms = 300;
    // Gives up after this long; -1: waits as long as it takes.
    int timeout_ms = -1;

    // Waits until `finished` is true (true) or the time is up (false).
    bool until(const std::function<bool()> &finished) const;

    // Whether a wait is running (somewhere down the call stack).
    static bool running();
};

} // namespace history
