// Turning the sysop's source text (UTF-8, or bytes already in code page 437)
// into the door's form: code page 437 bytes, lines ended by CR LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cp437_text {

struct Converted {
  std::string text;     // code page 437 bytes
  int unmapped = 0;     // characters with no code page 437 form, written as '?'
  bool was_utf8 = true; // false: the input was not UTF-8 and was taken byte for byte
};

// Converts one name (no line ends are touched).
Converted to_cp437(std::string_view source);

// Converts a whole text file: every line, the last one included, ends in CR LF
// (LF and CR LF both end a line in the source).
Converted to_dos_text(std::string_view source);

// The lines of a DOS text as the door reads them: CR LF or LF ends a line, a
// Ctrl-Z ends the text, a last line without an end still counts.
std::vector<std::string> split_lines(std::string_view text);

// Code page 437 bytes as UTF-8, for messages to the sysop.
std::string to_utf8(std::string_view text);

} // namespace cp437_text
