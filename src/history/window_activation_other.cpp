#include "history/window_activation.h"

namespace history {

void mark_user_action()
{}

void allow_other_process_to_activate()
{}

} // namespace history
