// This process's memory as the kernel counts it: resident and peak resident size, for
// the sysop's memory line.
#pragma once

namespace memory_use {

struct MemoryUse {
  long resident_kb = -1; // -1 when the kernel did not say
  long peak_kb = -1;
};

// Reads /proc/self/status (VmRSS and VmHWM); a value the kernel did not give stays -1.
MemoryUse current();
// The same from the text of a status file (tests).
MemoryUse parse_status(const char *text);

} // namespace memory_use
