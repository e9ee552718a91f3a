// Fuzz target: a display file (WELCOME, LOGOFF, ...) as any bytes, shown to a remote
// caller on a fake line in either mode, macros expanded, with or without "More:" pauses.
#include "fuzz/fuzz_support.h"
#include "platform/clock/clock.h"
#include "platform/port/endpoint.h"
#include "platform/screen/local_screen.h"
#include "runtime/call_values.h"
#include "runtime/core/call_state.h"
#include "runtime/core/pcboard_io.h"
#include "runtime/core/port.h"
#include "runtime/display.h"
#include "runtime/display_for_tests.h"
#include "runtime/pager.h"
#include "runtime/pcboard_files.h"
#include "runtime/startup.h"
#include "runtime/time_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0)
    return 0;
  static pc_clock::FakeClock clock;
  static endpoint::FakeEndpoint line;
  const std::uint8_t how = data[0];
  pc_clock::set_clock(&clock);
  startup::install_hooks(); // the keyboard poll, the carrier check, the More prompt's F
  clock.set({1994, 6, 15}, {12, 0, 0, 0});
  local_screen::init_model_only();
  pcboard_io::reset_records();
  pcboard_io::pcb_sys.logon_minute = 12 * 60;
  pcboard_io::pcb_sys.time_allowed = 60;
  pcboard_io::pcb_sys.minute_adjustment = 0;
  pcboard_io::pcb_sys.conference_add_time = 0;
  pcboard_io::pcb_sys.credit_minutes = 0;
  pcboard_io::pcb_user.page_length = how & 1 ? 23 : 0;
  time_limits::start_accounting_clock();
  time_limits::call_times_known = true;
  call_state::local_caller = false;
  call_values::ansi_enabled = how & 2;
  call_values::caller_first_name = "ANN";
  call_values::caller_name = "ANN SMITH";
  display::set_line_count_for_tests(0);
  line = {};
  line.received = std::string(64, '\r'); // Enter at every pause
  port::attach_endpoint(&line);
  const std::string name = fuzz_support::put("SHOWN", fuzz_support::text(data + 1, size - 1));
  pager::display_file(name, how & 4 ? 2 : 1);
  port::attach_endpoint(nullptr);
  return 0;
}
