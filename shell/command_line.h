// Splitting a command line: words on blanks with double quotes grouping, and the
// redirections >FILE, >>FILE and <FILE wherever they stand. Nothing else is special.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace command_line {

enum class RedirectKind { input, output, append };

struct Redirect {
  RedirectKind kind;
  std::string name; // a DOS name, quotes removed
  friend bool operator==(const Redirect &, const Redirect &) = default;
};

struct Parsed {
  std::vector<std::string> words; // quotes removed
  std::vector<Redirect> redirects;
  // The line as typed without its redirections and leading blanks (quotes kept),
  // for commands that take their text whole (ECHO, SET).
  std::string text;
  std::size_t first_word_end = 0; // where the command word ends in text
  bool error = false;             // a redirection without a file name
};

Parsed parse(std::string_view line);

} // namespace command_line
