#include "history/desktop/window_activation.h"

#include <windows.h>

namespace history {

// A hot key counts as input to the thread that registered it, which may then take the
// foreground through Qt's own activation; nothing more to do here.
void take_focus(QWidget *)
{}

// The process started for a request has the user's input; it hands the right to take the
// foreground on to the running instance, which it cannot name before it connects.
void allow_other_process_to_activate()
{
    AllowSetForegroundWindow(ASFW_ANY);
}

} // namespace history
