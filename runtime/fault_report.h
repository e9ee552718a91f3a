// What a fault signal leaves behind: the $door.err lines, the caller-log line and the
// door batch, prepared before any fault and written with async-signal-safe calls only.
#pragma once

#include <cstdint>

namespace fault_report {

// Seconds the fault path may take before the process ends regardless (a lock that
// another node holds, a stuck terminal).
inline constexpr int deadline_seconds = 5;
// The same for a fault signal another process sent: fatal_error runs, with its
// 15-second wait, and the deadline ends it only when it is stuck.
inline constexpr int sent_deadline_seconds = 20;

// Names the files (as host paths) and takes the clock's offset from the wall clock, so
// that the handler needs no allocation, no name lookup and no time-zone reading. Called
// when the trap is installed and again once the PCBoard files named the caller log.
void prepare();

// fatal_error wrote $door.err and the caller log: the fault path leaves the files alone.
void lines_written();

// From the fault signal's handler: the same lines as the fatal-error path writes for
// "Runtime error: N PC=SSSS:OOOO" ($door.err, the caller log, $DOOR.BAT without an
// entry code), the terminal given back, exit code 99. Nothing here allocates, locks a
// mutex or uses stdio. Entered again (the deadline came while it was stuck), it only
// gives the terminal back and ends.
[[noreturn]] void fault_exit(int error_number, std::uint16_t segment, std::uint16_t offset);

} // namespace fault_report
