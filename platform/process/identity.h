// Who a running process is: its id, the moment it started and the boot it runs in, so
// that a process id the system has since given to another program is not taken for it.
#pragma once

#include <cstdint>
#include <string>

namespace identity {

struct Identity {
  std::int32_t pid = 0;
  std::uint64_t started = 0; // clock ticks after the boot
  std::string boot;          // the boot's id text (36 characters)
};

// This process.
Identity self();

// True while that very process runs: same boot, the id in use by a process that started
// at the same moment and has not ended (a zombie has ended).
bool running(const Identity &who);

} // namespace identity
