#include "history/desktop/window_activation.h"

namespace history {

void take_focus(QWidget *)
{}

void allow_other_process_to_activate()
{}

} // namespace history
