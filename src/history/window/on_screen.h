#pragma once

#include "history/desktop/window_placement.h"

#include <vector>

class QWidget;

// The placement rules (desktop/window_placement.h) applied to the screens there are and to a
// window of ours.
namespace history {

std::vector<ScreenArea> screen_areas();
// The window's contents and frame as they are now. Until the window was first shown the window
// manager has drawn no frame; estimated_frame stands in for it.
WindowFrame frame_of(const QWidget *window);
// The frame a window manager is likely to draw: a title bar of the style's height above a thin
// border.
QMargins estimated_frame(const QWidget *window);

// The window near the pointer, on the screen that holds it.
void move_near_pointer(QWidget *window);
// The window wholly on the screen it is on (or the nearest), shrunk when larger than its
// available area.
void keep_on_screen(QWidget *window);
// keep_on_screen again once the window was shown, with the frame known: for a window placed
// before it was first shown, on a guessed frame.
void keep_on_screen_once_shown(QWidget *window);

} // namespace history
