// DOOR32.SYS lines in the order pcbconv reads them: comm type 2 (telnet) and handle 0,
// whatever the line kind; the node's start sets the door's endpoint itself.
#include "node/node_drop.h"

#include <cctype>

namespace node_drop {

std::string door32_text(const Caller &c) {
  const std::string lines[] = {
      "2",                        // comm type: telnet
      "0",                        // comm handle: descriptor 0
      c.baud,                     // baud rate
      "Velmoran node",            // BBS software
      "0",                        // user record number
      c.name,                     // real name
      c.name,                     // handle
      std::to_string(c.security), // security level
      std::to_string(c.minutes),  // minutes left
      c.ansi ? "1" : "0",         // emulation: 1 ANSI, 0 plain text
      std::to_string(c.node),     // node number
  };
  std::string out;
  for (const std::string &l : lines)
    out += l + "\r\n";
  return out;
}

bool terminal_speaks_ansi(const std::string &terminal) {
  std::string t;
  for (char c : terminal)
    t += char(std::tolower(static_cast<unsigned char>(c)));
  return !(t.empty() || t == "dumb" || t == "unknown");
}

std::string baud_of(const std::string &speed) {
  if (speed.empty() || speed.size() > 8 ||
      speed.find_first_not_of("0123456789") != std::string::npos)
    return Caller().baud;
  return speed;
}

} // namespace node_drop
