// One reset for the whole runtime: every module's values as at program start, for a
// test fixture that runs many calls in one process.
#pragma once

namespace runtime_reset {

// Every module's Local (start-up, the shared values, the debug log, display, pager,
// input, line_watch and time_limits with their guards, chat and shell, macros, outside,
// the PCBoard files' hooks), the core's (the call's line values, the PCBoard records, the
// port with its rings) and the process-wide hooks start-up installs (the wait's redraw,
// the I/O error routes, the local screen's binding), each as at program start. The
// local screen's own model stays: its start sets it.
void reset_all();

} // namespace runtime_reset
