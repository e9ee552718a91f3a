// The one list of every module's state: a module that gains a Local is added here, and
// the reset test compares each with a fresh one. Hooks come back unset, as at start.
#include "runtime/runtime_reset.h"

#include "common/io_error.h"
#include "common/waits.h"
#include "platform/screen/local_screen.h"
#include "runtime/call_values.h"
#include "runtime/chat_shell.h"
#include "runtime/core/call_state.h"
#include "runtime/core/pcboard_io.h"
#include "runtime/core/port.h"
#include "runtime/debug_log.h"
#include "runtime/display.h"
#include "runtime/input.h"
#include "runtime/line_watch.h"
#include "runtime/macros.h"
#include "runtime/outside.h"
#include "runtime/pager.h"
#include "runtime/pcboard_files.h"
#include "runtime/startup.h"
#include "runtime/time_limits.h"

namespace runtime_reset {

void reset_all() {
  // The modules, lowest first.
  call_values::local.reset();
  debug_log::local.reset();
  macros::local.reset();
  display::local.reset();
  outside::local.reset();
  pcboard_files::local.reset();
  line_watch::local.reset();
  time_limits::local.reset();
  input::local.reset();
  pager::local.reset();
  chat_shell::local.reset();
  startup::local.reset();
  // The core.
  call_state::reset();
  pcboard_io::reset_records();
  port::reset();
  // The process-wide hooks runtime_init installs.
  util::set_before_wait(nullptr);
  io_error::set_handler(nullptr);
  io_error::set_halt_handler(nullptr);
  local_screen::set_binding({});
}

} // namespace runtime_reset
