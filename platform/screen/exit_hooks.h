// Running a clean-up at every way out: normal exit and the fatal signals that nobody
// else has taken (the signal module owns them; the program's own error trap wins).
#pragma once

namespace exit_hooks {

// Registers fn to run at exit, and on SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGSEGV, SIGBUS,
// SIGFPE, SIGILL and SIGABRT unless the program's own handler takes the signal, before
// or after (signals::set_exit_hook); after fn the signal does what it would have done.
// Registering again does nothing.
void run_at_exit(void (*fn)());

} // namespace exit_hooks
