// A caller whose terminal speaks UTF-8: the door's code page 437 bytes turned into UTF-8
// on the way out, and what the caller types turned back into code page 437.
#pragma once

#include <string>
#include <string_view>

namespace utf8_line {

// Control codes (below 32) and ASCII go as they are; every byte from 128 up becomes the
// UTF-8 form of its code page 437 glyph (box and block characters included).
std::string to_utf8(std::string_view cp437_bytes);

// Where the decoder stands between reads: a UTF-8 sequence may arrive split, and its
// first bytes wait here for the rest.
struct Decoder {
  std::string pending;
};

// The code page 437 bytes for what the caller typed: ASCII as it is, a character code
// page 437 lacks and every malformed sequence as '?'. An unfinished sequence at the end
// waits in the decoder for the next read.
std::string to_cp437(Decoder &d, std::string_view utf8);

} // namespace utf8_line
