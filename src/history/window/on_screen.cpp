#include "history/window/on_screen.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>

namespace history {

namespace {

// Whether the window has been shown, so that its position is its frame's.
bool framed(const QWidget *window)
{
    return window->testAttribute(Qt::WA_WState_Created);
}

// The size the window will have: a window that was never shown takes its layout's minimum only
// when it is first shown.
void settle_size(QWidget *window)
{
    if (QLayout *layout = window->layout())
        layout->activate();
}

QPoint frame_position_of(const QWidget *window, const WindowFrame &frame)
{
    if (framed(window))
        return window->frameGeometry().topLeft();
    return window->geometry().topLeft() - QPoint(frame.margins.left(), frame.margins.top());
}

void apply_placement(QWidget *window, const Placement &placement)
{
    if (placement.screen < 0)
        return;
    if (framed(window)) {
        if (placement.client != window->size())
            window->resize(placement.client);
        window->move(placement.frame_position); // a shown window's position is its frame's
    } else {
        window->setGeometry(QRect(placement.frame_position + QPoint(placement.margins.left(), placement.margins.top()),
                                  placement.client));
    }
}

// Watches the window for its next Show, once.
class ShowWatcher : public QObject
{
public:
    explicit ShowWatcher(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Show) {
            // After the show has been carried out, when the platform has framed the window.
            QTimer::singleShot(0, m_window, [window = m_window] { keep_on_screen(window); });
            deleteLater();
            m_window->removeEventFilter(this);
        }
        return false;
    }

private:
    QWidget *m_window;
};

} // namespace

std::vector<ScreenArea> screen_areas()
{
    std::vector<ScreenArea> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        areas.push_back({screen->geometry(), screen->availableGeometry(), screen->devicePixelRatio()});
    return areas;
}

WindowFrame frame_of(const QWidget *window)
{
    WindowFrame frame;
    frame.client = window->size();
    if (framed(window)) {
        const QRect outer = window->frameGeometry();
        const QRect inner = window->geometry();
        frame.margins = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                                 outer.bottom() - inner.bottom());
    } else {
        frame.margins = estimated_frame(window);
    }
    frame.device_pixel_ratio = window->devicePixelRatioF();
    return frame;
}

QMargins estimated_frame(const QWidget *window)
{
    const int border = window->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, window);
    const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    return QMargins(border, title + border, border, border);
}

void move_near_pointer(QWidget *window)
{
    settle_size(window);
    apply_placement(window, place_near_pointer(screen_areas(), QCursor::pos(), frame_of(window)));
}

void keep_on_screen(QWidget *window)
{
    settle_size(window);
    const WindowFrame frame = frame_of(window);
    apply_placement(window, keep_on_screen(screen_areas(), frame_position_of(window, frame), frame));
}

void keep_on_screen_once_shown(QWidget *window)
{
    new ShowWatcher(window);
}

} // namespace history
