// The benchmarks' display file: about 2 MB of ANSI screen text, the same for the LOCAL
// and the remote rows.
#pragma once

#include <string>

namespace bench_screen {

// About 2 MB of ANSI screen text: coloured lines of 40 to 79 characters in CR LF.
inline std::string ansi_file() {
  static const char *const colours[] = {"1;33", "0;36", "1;37", "0;32", "1;35"};
  std::string s;
  for (int i = 0; s.size() < 2 * 1024 * 1024; ++i) {
    s += "\x1b[";
    s += colours[i % 5];
    s += "m";
    std::string text = "Line " + std::to_string(i) + " of the welcome screen: today's offers ";
    text.resize(std::size_t(40 + i % 40), '=');
    s += text + "\r\n";
  }
  return s + "\x1b[0m";
}

} // namespace bench_screen
