// Waits: delays in time slices on the clock, giving the processor away, and the
// routine run before every such sleep.
#pragma once

namespace util {

// The multitasker found on first use: 3 not yet looked for, 0 DESQview,
// 1 DoubleDOS, 2 none (always none on this host).
extern int multitasker;

// Waits ms milliseconds in time slices; ends early when the time of day wraps at midnight.
void delay_ms(int ms);
// Gives the processor away for a moment (a 10 ms sleep in the clock's wait).
void give_time_slice();
// A routine run before every sleep of give_time_slice (and so of delay_ms): the runtime
// installs the one that draws what is pending on the local screen. nullptr for none.
void set_before_wait(void (*fn)());

} // namespace util
