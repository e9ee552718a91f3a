// The call's values that the line and the records need: who the caller is, which port
// and driver, and whether the call has ended. Start-up sets them; the policy floor reads.
#pragma once

#include <csignal>

namespace call_state {

// The module's values in one place: reset() puts each back as at program start.
struct Local {
  bool local_caller = true;       // no serial I/O: the caller sits at the keyboard
  int com_port_index = -1;        // 0 for COM1, -1 for no port
  bool strip_high_bit = false;    // the caller is a 7-bit caller (graphics mode '7')
  bool bios_driver = true;        // port-driver choice from the interface line
  bool standard_interface = true; // false: the serial driver shows the traffic itself
  bool call_lost = false;         // the runtime ended the call; never reset
  bool carrier_watch_off = false; // set by the log-off: the carrier is no longer watched
  bool operator==(const Local &) const = default;
};
extern Local local;
// Puts local back and clears the disconnect signal's flag.
void reset();

inline bool &local_caller = local.local_caller;
inline int &com_port_index = local.com_port_index;
inline bool &strip_high_bit = local.strip_high_bit;
inline bool &bios_driver = local.bios_driver;
inline bool &standard_interface = local.standard_interface;
inline bool &call_lost = local.call_lost;
inline bool &carrier_watch_off = local.carrier_watch_off;

// Set from the disconnect signal handler (SIGHUP, SIGPIPE, SIGTERM).
extern volatile std::sig_atomic_t hangup_flag;
// True when a disconnect signal has arrived: the port treats it as a lost carrier.
bool hangup_signalled();

} // namespace call_state
