// Running a clean-up at every way out: atexit, and handlers for the fatal signals that
// still have their default disposition (they clean up, then die as they would have).
#include "platform/screen/exit_hooks.h"

#include <csignal>
#include <cstdlib>

namespace exit_hooks {

namespace {

void (*hook)() = nullptr;

constexpr int signals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGSEGV,
                           SIGBUS, SIGFPE,  SIGILL,  SIGABRT};

void at_exit() {
  if (hook)
    hook();
}

void on_signal(int sig) {
  void (*fn)() = hook;
  hook = nullptr; // a fault inside the clean-up must not loop back here
  if (fn)
    fn();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

} // namespace

void run_at_exit(void (*fn)()) {
  if (hook)
    return;
  hook = fn;
  std::atexit(at_exit);
  for (int sig : signals) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL)
      continue;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
}

} // namespace exit_hooks
