// What the door makes of the line's states: a carrier gone for 2 seconds ends the call
// ("Carrier Lost ..."), a cancel stops the display, the off-hook sequence is announced.
#include "runtime/line_watch.h"

#include "common/waits.h"
#include "platform/screen/local_screen.h"
#include "runtime/core/call_state.h"
#include "runtime/core/pcboard_io.h"
#include "runtime/core/port.h"
#include "runtime/display.h"
#include "runtime/input.h"
#include "runtime/pcboard_files.h"
#include "runtime/startup.h"

namespace line_watch {

namespace {

bool checking_carrier = false; // keeps a nested check_carrier from running

} // namespace

void check_carrier() {
  if (checking_carrier)
    return;
  if (call_state::local_caller || call_state::call_lost || call_state::carrier_watch_off ||
      port::carrier_present())
    return;
  checking_carrier = true;
  util::delay_ms(2000);
  if (!port::carrier_present()) {
    if (startup::entry_code == '-' || startup::entry_code == 'N') {
      display::new_line();
      pcboard_files::log_line("Carrier Lost ...", true);
    }
    call_state::call_lost = true;
  }
  checking_carrier = false;
}

void cancel_output() {
  port::cancel_output();
  display::line_count = display::lines_cancelled;
  input::stuff_return();
}

void apply_line_cancel() {
  if (port::take_cancel_request())
    cancel_output();
}

void going_off_hook() {
  if (call_state::local_caller)
    return;
  display::new_line();
  local_screen::dos_console_write("Going Off-Hook ...");
  display::new_line();
  port::going_off_hook(pcboard_io::pcb_dat.offhook_command.view());
}

} // namespace line_watch
