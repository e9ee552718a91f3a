// The sysop's function and Alt keys at the local keyboard, and the printer copy flag.
#pragma once

#include <cstdint>

namespace sysop_keys {

// Every text shown to the caller is also printed.
// The module's values in one place: reset() puts each back as at program start.
struct Values {
  bool printer_echo = false;
};
extern Values values;
void reset();

inline bool &printer_echo = values.printer_echo;

// After read_key gave 0: reads the pending scan code and acts on it.
void read_sysop_key();
// Acts on one extended key, then redraws the status line.
void sysop_key(std::uint8_t scan_code);

} // namespace sysop_keys
