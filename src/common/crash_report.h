#pragma once

// A report on standard error when the program dies of a fault (a bad memory access, an abort, an
// illegal instruction): which one, and the stack of the thread it happened on, as return
// addresses with the module and offset of each. What ended it is otherwise lost, since the
// program's own log is written only by the window's thread. Only test builds install it (the
// end-to-end tests print it when the program they ran died). One implementation per platform.
namespace crash_report {

void install();

} // namespace crash_report
