// Test help for the drop-file readers: a fixture text as the lines a reader gets (CR LF
// or LF ends a line, the CR is dropped).
#pragma once

#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r')
      l.pop_back();
    out.push_back(l);
  }
  return out;
}
