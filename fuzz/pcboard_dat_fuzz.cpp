// Fuzz target: PCBOARD.DAT as any bytes, read by the runtime from the system directory
// (a fake clock takes the warning's wait, the local screen lives in memory).
#include "fuzz/fuzz_support.h"
#include "platform/clock/clock.h"
#include "platform/screen/local_screen.h"
#include "runtime/call_values.h"
#include "runtime/core/pcboard_io.h"
#include "runtime/pcboard_files.h"
#include "runtime/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static pc_clock::FakeClock clock;
  static const bool ready = [] {
    pc_clock::set_clock(&clock);
    local_screen::init_model_only();
    call_values::system_dir = fuzz_support::scratch();
    return true;
  }();
  (void)ready;
  fuzz_support::put("PCBOARD.DAT", fuzz_support::text(data, size));
  pcboard_io::reset_records();
  pcboard_files::read_pcboard_dat();
  std::string colour = pcboard_files::default_colour_entry();
  fuzz_support::check(colour.size() <= 8, "the colour entry is cut to 8");
  return 0;
}
