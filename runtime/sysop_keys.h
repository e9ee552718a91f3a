// The sysop's function and Alt keys at the local keyboard (the printer copy flag they
// toggle is call_values::printer_echo).
#pragma once

#include <cstdint>

namespace sysop_keys {

// After read_key gave 0: reads the pending scan code and acts on it.
void read_sysop_key();
// Acts on one extended key, then redraws the status line.
void sysop_key(std::uint8_t scan_code);

} // namespace sysop_keys
