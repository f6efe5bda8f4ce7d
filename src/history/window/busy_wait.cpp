#include "history/window/busy_wait.h"

#include "common/config.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QProgressDialog>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace history {

namespace {

// How long a wait goes before the cursor says so, and before a long one shows its progress.
constexpr int kBusyCursorMs = 150;
constexpr int kProgressAfterMs = 500;
// How often the loop wakes to look at the clock and the progress.
constexpr int kTickMs = 50;

int g_running = 0;

std::unique_ptr<QLabel> make_note(const QString &text)
{
    // The text comes first: a window shown without it keeps the size of an empty label.
    auto note = std::make_unique<QLabel>(text);
    note->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    note->setMargin(12);
    note->setWindowTitle(QString::fromUtf8(config::program_name));
    note->adjustSize();
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                          : QRect(0, 0, 800, 600);
    note->move(screen.center() - note->rect().center());
    note->show();
    return note;
}

} // namespace

bool BusyWait::running()
{
    return g_running > 0;
}

bool BusyWait::until(const std::function<bool()> &finished) const
{
    if (finished())
        return true;
    ++g_running;
    QElapsedTimer elapsed;
    elapsed.start();
    std::unique_ptr<QProgressDialog> progress;
    std::unique_ptr<QLabel> shown_note;
    bool busy_cursor = false;
    QEventLoop loop;
    QTimer tick;
    tick.start(kTickMs);
    bool ok = true;
    while (!finished()) {
        if (timeout_ms >= 0 && elapsed.elapsed() >= timeout_ms) {
            ok = false;
            break;
        }
        // Until a progress dialog shows, clicks and keys wait; then the dialog (modal) takes them.
        loop.processEvents(progress ? QEventLoop::WaitForMoreEvents
                                    : QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
        if (!note && !busy_cursor && !progress && elapsed.elapsed() >= kBusyCursorMs) {
            QApplication::setOverrideCursor(Qt::BusyCursor);
            busy_cursor = true;
        }
        if (done && !progress && elapsed.elapsed() >= kProgressAfterMs && !finished()) {
            if (busy_cursor) {
                QApplication::restoreOverrideCursor();
                busy_cursor = false;
            }
            progress = std::make_unique<QProgressDialog>(label, QStringLiteral("Cancel"), 0, int(total), parent);
            progress->setWindowTitle(title);
            progress->setWindowModality(Qt::WindowModal);
            progress->setMinimumDuration(0);
            std::atomic<bool> *cancelled = cancel;
            QObject::connect(progress.get(), &QProgressDialog::canceled, progress.get(), [cancelled] {
                if (cancelled)
                    *cancelled = true;
            });
            progress->show();
        }
        if (progress)
            progress->setValue(int(std::min(done->load(), total)));
        if (note && !finished()) {
            const QString text = note();
            if (!shown_note && elapsed.elapsed() >= note_after_ms) {
                shown_note = make_note(text);
            } else if (shown_note && shown_note->text() != text) {
                shown_note->setText(text);
                shown_note->adjustSize(); // one more digit may need more room
            }
        }
    }
    if (busy_cursor)
        QApplication::restoreOverrideCursor();
    --g_running;
    return ok;
}

} // namespace history
