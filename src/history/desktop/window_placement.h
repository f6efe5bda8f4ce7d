#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <vector>

// Where a window goes on the screens there are: near the pointer when the user calls it up, and
// never larger than the screen it is on. Plain geometry in Qt's logical coordinates, so that every
// arrangement of screens can be tried without them.
namespace history {

struct ScreenArea {
    QRect geometry;  // the whole screen
    QRect available; // without the panels and docks
    qreal device_pixel_ratio = 1.0;
};

// A window as it is now: its contents and the frame the window manager draws around them (title
// bar, borders), measured on a screen of `device_pixel_ratio`. The frame is drawn in device
// pixels, so on a screen of another ratio it takes another number of logical pixels.
struct WindowFrame {
    QSize client;
    QMargins margins;
    qreal device_pixel_ratio = 1.0;
};

struct Placement {
    int screen = -1;       // the index of the screen chosen; -1 when there is none
    QPoint frame_position; // the top-left corner of the frame
    QSize client;          // the contents' size: smaller than the window's when that did not fit
    QMargins margins;      // the frame's margins on that screen
};

// The frame's margins on a screen of `ratio`, for margins measured on one of `measured_ratio`;
// rounded up, so that a frame never comes out smaller than it is.
QMargins margins_on(const QMargins &margins, qreal measured_ratio, qreal ratio);

// The contents' size that keeps the frame inside `available`: `client`, shrunk in each direction
// where it does not fit (never below one pixel).
QSize fitting_client(const QSize &client, const QMargins &margins, const QRect &available);

// The screen for `point`: the one that holds it, or else the nearest (the first of equals).
int screen_at(const std::vector<ScreenArea> &screens, const QPoint &point);

// The window brought up near the pointer: on the screen that holds the pointer (or the nearest),
// its frame's top-left at the pointer, shifted left and up as far as needed to lie wholly inside
// that screen's available area, and shrunk when it is larger than that area.
Placement place_near_pointer(const std::vector<ScreenArea> &screens, const QPoint &pointer, const WindowFrame &window);

// A window whose frame's top-left corner is at `frame_position` (a restored or a new window), kept
// on a screen: the one that holds the frame's centre (or the nearest), moved as little as needed
// to lie wholly inside its available area and shrunk when it is larger than that area.
Placement keep_on_screen(const std::vector<ScreenArea> &screens, const QPoint &frame_position,
                         const WindowFrame &window);

} // namespace history
