// Running a clean-up at every way out: normal exit and the fatal signals that nobody
// else has taken (a handler installed later by the program's own error trap wins).
#pragma once

namespace exit_hooks {

// Registers fn to run at exit, and on SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGSEGV, SIGBUS,
// SIGFPE, SIGILL and SIGABRT while their disposition is still the default one; after fn
// the signal does what it would have done. Registering again does nothing.
void run_at_exit(void (*fn)());

} // namespace exit_hooks
