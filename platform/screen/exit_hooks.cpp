// Running a clean-up at every way out: atexit, and through the signal module (the one
// owner of dispositions) the fatal signals that no handler of the program has taken.
#include "platform/screen/exit_hooks.h"

#include "platform/process/signals.h"

#include <cstdlib>

namespace exit_hooks {

namespace {

void (*hook)() = nullptr;

void at_exit() {
  void (*fn)() = hook;
  hook = nullptr;
  if (fn)
    fn();
}

} // namespace

void run_at_exit(void (*fn)()) {
  if (hook)
    return;
  hook = fn;
  std::atexit(at_exit);
  signals::set_exit_hook(fn);
}

} // namespace exit_hooks
