// One reset for the whole runtime: every module's values as at program start, for a
// test fixture that runs many calls in one process.
#include "runtime/runtime_reset.h"

#include "runtime/chat_shell.h"
#include "runtime/core/call_state.h"
#include "runtime/core/pcboard_io.h"
#include "runtime/display.h"
#include "runtime/input.h"
#include "runtime/macros.h"
#include "runtime/startup.h"
#include "runtime/sysop_keys.h"
#include "runtime/time_limits.h"

namespace runtime_reset {

void reset_all() {
  startup::reset();
  display::reset();
  input::reset();
  chat_shell::reset();
  time_limits::reset();
  sysop_keys::reset();
  macros::reset();
  call_state::reset();
  pcboard_io::reset_records();
}

} // namespace runtime_reset
