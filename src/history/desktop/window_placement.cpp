#include "history/desktop/window_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace history {

namespace {

int scaled_up(int pixels, qreal factor)
{
    return int(std::ceil(pixels * factor - 1e-9));
}

// The squared distance from `point` to the nearest pixel of `rect`.
qint64 distance_squared(const QRect &rect, const QPoint &point)
{
    const qint64 dx = point.x() < rect.left() ? rect.left() - point.x()
        : point.x() > rect.right()            ? point.x() - rect.right()
                                              : 0;
    const qint64 dy = point.y() < rect.top() ? rect.top() - point.y()
        : point.y() > rect.bottom()          ? point.y() - rect.bottom()
                                             : 0;
    return dx * dx + dy * dy;
}

// The start of a span of `length` that begins as near `wanted` as lies within [first, first + room).
int clamped_start(int wanted, int length, int first, int room)
{
    return std::max(first, std::min(wanted, first + room - length));
}

} // namespace

QMargins margins_on(const QMargins &margins, qreal measured_ratio, qreal ratio)
{
    if (measured_ratio <= 0 || ratio <= 0)
        return margins;
    const qreal factor = measured_ratio / ratio;
    return QMargins(scaled_up(margins.left(), factor), scaled_up(margins.top(), factor),
                    scaled_up(margins.right(), factor), scaled_up(margins.bottom(), factor));
}

QSize fitting_client(const QSize &client, const QMargins &margins, const QRect &available)
{
    const int width = std::min(client.width(), available.width() - margins.left() - margins.right());
    const int height = std::min(client.height(), available.height() - margins.top() - margins.bottom());
    return QSize(std::max(1, width), std::max(1, height));
}

int screen_at(const std::vector<ScreenArea> &screens, const QPoint &point)
{
    int nearest = -1;
    qint64 nearest_distance = std::numeric_limits<qint64>::max();
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const qint64 distance = distance_squared(screens[i].geometry, point);
        if (distance < nearest_distance) {
            nearest = int(i);
            nearest_distance = distance;
        }
    }
    return nearest;
}

namespace {

// The window on `screen`, with its frame's top-left as near `wanted` as fits.
Placement place_on(const std::vector<ScreenArea> &screens, int index, const QPoint &wanted, const WindowFrame &window)
{
    Placement placement;
    placement.screen = index;
    if (index < 0) {
        placement.frame_position = wanted;
        placement.client = window.client;
        return placement;
    }
    const ScreenArea &screen = screens[std::size_t(index)];
    const QMargins margins = margins_on(window.margins, window.device_pixel_ratio, screen.device_pixel_ratio);
    placement.margins = margins;
    placement.client = fitting_client(window.client, margins, screen.available);
    const QSize frame = placement.client.grownBy(margins);
    placement.frame_position = QPoint(
        clamped_start(wanted.x(), frame.width(), screen.available.left(), screen.available.width()),
        clamped_start(wanted.y(), frame.height(), screen.available.top(), screen.available.height()));
    return placement;
}

} // namespace

Placement place_near_pointer(const std::vector<ScreenArea> &screens, const QPoint &pointer, const WindowFrame &window)
{
    return place_on(screens, screen_at(screens, pointer), pointer, window);
}

Placement keep_on_screen(const std::vector<ScreenArea> &screens, const QPoint &frame_position,
                         const WindowFrame &window)
{
    const QRect frame(frame_position, window.client.grownBy(window.margins));
    return place_on(screens, screen_at(screens, frame.center()), frame_position, window);
}

} // namespace history
