// Only the first hook is taken, and a normal exit runs it once through atexit; fatal signals
// reach it only through the signal module, which owns every disposition.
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
