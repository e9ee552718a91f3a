// The caller's DOOR32.SYS that a node writes for pcbconv: a telnet caller on the
// inherited descriptor 0, under the name the node settled, on the node's own number.
#pragma once

#include <string>

namespace node_drop {

struct Caller {
  std::string name;           // cleaned and checked (caller_name)
  std::string baud = "38400"; // digits
  bool ansi = true;
  int security = 0; // 0-255
  int minutes = 60; // the time the door allows the call
  int node = 1;
};

inline constexpr const char *file_name = "DOOR32.SYS";

// Its 11 lines, each ended by CR LF.
std::string door32_text(const Caller &c);

// The emulation a terminal type asks for: plain text for "dumb", "unknown" or none,
// ANSI for every other.
bool terminal_speaks_ansi(const std::string &terminal);

// The speed of the rlogin handshake when it is digits (at most eight), else the default.
std::string baud_of(const std::string &speed);

} // namespace node_drop
