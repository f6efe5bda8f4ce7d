#pragma once

class QWidget;

namespace history {

// Shows `window`, restores it when minimised (a maximised window stays maximised), raises it and
// asks for the keyboard focus, as the answer to something the user did just now: window
// managers refuse the focus to a program that asks on the strength of older input.
void bring_up(QWidget *window);

// For a process that is about to ask another one to bring up its window: lets the other process
// take the foreground (Windows keeps it for the process that had the user's last input).
void allow_other_process_to_activate();

// The platform part of bring_up, once the window is shown: asks the window system for the focus
// with the time of now, which is the time of the user's action.
void take_focus(QWidget *window);

} // namespace history
