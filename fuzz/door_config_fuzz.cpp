// Fuzz target: VELMORAN.CNF as any bytes, read into the door's seven settings.
#include "common/door_config.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const std::string name = fuzz_support::path("VELMORAN.CNF");
  fuzz_support::put("VELMORAN.CNF", fuzz_support::text(data, size));
  door_config::read_door_config(name);
  const door_config::DoorConfig &c = door_config::config;
  fuzz_support::check(c.Display.view() == "Y" || c.Display.view() == "N", "Display is Y or N");
  return 0;
}
