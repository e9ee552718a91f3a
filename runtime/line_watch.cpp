// A hang-up signal ends the call without the carrier's grace; a carrier check never
// nests (its own "Carrier Lost" line would check again); a local caller has no carrier.
#include "runtime/line_watch.h"

#include "common/waits.h"
#include "platform/screen/local_screen.h"
#include "runtime/call_values.h"
#include "runtime/core/call_state.h"
#include "runtime/core/pcboard_io.h"
#include "runtime/core/port.h"
#include "runtime/display.h"
#include "runtime/pcboard_files.h"

namespace line_watch {

Local local;

void Local::reset() {
  *this = Local{};
}

void check_carrier() {
  if (local.checking_carrier)
    return;
  if (call_state::local_caller || call_state::call_lost || call_state::carrier_watch_off ||
      port::carrier_present())
    return;
  local.checking_carrier = true;
  // A hang-up signal is the line's own word that it is gone: no grace to wait out.
  if (!call_state::hangup_signalled())
    util::delay_ms(2000);
  if (!port::carrier_present()) {
    if (call_values::entry_code == '-' || call_values::entry_code == 'N') {
      display::new_line();
      pcboard_files::log_line("Carrier Lost ...", true);
    }
    call_state::call_lost = true;
  }
  local.checking_carrier = false;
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
