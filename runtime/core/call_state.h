// The call's values that the line and the records need: who the caller is, which port
// and driver, and whether the call has ended. Start-up sets them; the policy floor reads.
#pragma once

#include <csignal>

namespace call_state {

extern bool local_caller;       // no serial I/O: the caller sits at the keyboard
extern int com_port_index;      // 0 for COM1, -1 for no port
extern bool strip_high_bit;     // the caller is a 7-bit caller (graphics mode '7')
extern bool bios_driver;        // port-driver choice from the interface line
extern bool standard_interface; // false: the serial driver shows the traffic itself
extern bool call_lost;          // the runtime ended the call; never reset
extern bool carrier_watch_off;  // set by the log-off: the carrier is no longer watched

// Set from the disconnect signal handler (SIGHUP, SIGPIPE, SIGTERM).
extern volatile std::sig_atomic_t hangup_flag;
// True when a disconnect signal has arrived: the port treats it as a lost carrier.
bool hangup_signalled();

} // namespace call_state
