// The door's seven settings and their reader: VELMORAN.CNF, seven text lines,
// shared by velmoran and velmedit.
#pragma once

#include "common/short_text.h"

#include <cstdint>
#include <string_view>

namespace door_config {

// The three paths are kept whole: a path cut short names another file.
struct DoorConfig {
  ShortText<64> Interface = "BIOS";   // serial interface choice (line 1)
  PathText WorkDir;                   // working directory, no trailing backslash (line 2)
  PathText UserFile = "VELMORAN.USR"; // accounting file (line 3)
  std::int16_t Security = 0;          // minimum security level (line 4)
  std::int16_t MaxReport = 5;         // report quota; the sign selects the policy (line 5)
  PathText LogFile = "VELMORAN.LOG";  // door usage log (line 6)
  ShortText<1> Display = "N";         // "Y" or "N": equipment lists shown (line 7)
  // The name of the first path setting ("WorkDir", "UserFile", "LogFile") whose
  // value is longer than a path text holds; that setting is left empty, never cut.
  // Empty when every path fits. A program must refuse to run with it set.
  ShortText<8> too_long;
};

// The program's settings, filled by read_door_config.
extern DoorConfig config;

// The name velmedit reads in its current directory.
constexpr std::string_view editor_config_name = "Velmoran.cnf";

// Fills config from the named file (velmoran: config_file_name; velmedit:
// editor_config_name). Only the first 80 characters of a line count, except in
// the three path lines, which are taken whole (see too_long); empty lines give the
// defaults, an empty line 2 the current directory. A file that cannot be
// opened or read is a run-time I/O error (io_error::raise; 2 when missing).
void read_door_config(std::string_view file_name);

} // namespace door_config
