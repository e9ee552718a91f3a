// The door's seven settings and their reader: VELMORAN.CNF, seven text lines,
// shared by velmoran and velmedit.
#pragma once

#include "common/short_text.h"

#include <cstdint>
#include <string_view>

namespace door_config {

struct DoorConfig {
  ShortText<64> Interface = "BIOS";        // serial interface choice (line 1)
  ShortText<64> WorkDir;                   // working directory, no trailing backslash (line 2)
  ShortText<64> UserFile = "VELMORAN.USR"; // accounting file (line 3)
  std::int16_t Security = 0;               // minimum security level (line 4)
  std::int16_t MaxReport = 5;              // report quota; the sign selects the policy (line 5)
  ShortText<64> LogFile = "VELMORAN.LOG";  // door usage log (line 6)
  ShortText<1> Display = "N";              // "Y" or "N": equipment lists shown (line 7)
};

// The program's settings, filled by read_door_config.
extern DoorConfig config;

// The name velmedit reads in its current directory.
constexpr std::string_view editor_config_name = "Velmoran.cnf";

// Fills config from the named file (velmoran: config_file_name; velmedit:
// editor_config_name). Only the first 80 characters of a line count; empty lines
// give the defaults, an empty line 2 the current directory. A file that cannot be
// opened or read is a run-time I/O error (io_error::raise; 2 when missing).
void read_door_config(std::string_view file_name);

} // namespace door_config
