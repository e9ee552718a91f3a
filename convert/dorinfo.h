// DORINFO1.DEF: its 12 lines and the values pcbconv takes from them, and the checked
// read of the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dorinfo {

inline constexpr std::size_t line_count = 12;

struct DorInfo {
  std::string bbs_name;     // line 1
  std::string sysop_first;  // line 2
  std::string sysop_last;   // line 3
  char port_digit = '0';    // 4th character of line 4 ("COM1"); '0': no port
  std::string speed;        // line 5 before its first blank
  char line6 = ' ';         // the first character of line 6 (kept, not used)
  std::string first_name;   // line 7
  std::string last_name;    // line 8
  std::string city;         // line 9
  bool ansi = false;        // line 10 is exactly "1"
  std::int16_t minutes = 0; // line 12 as a plain integer, else 0
};

// The values of the 12 lines (missing lines count as empty). A line 4 shorter than
// four characters names no port.
DorInfo parse(const std::vector<std::string> &lines);

// Reads the file (found in any letter case); a missing or unreadable file is a
// run-time I/O error (io_error::raise).
DorInfo read_file(std::string_view name);

} // namespace dorinfo
