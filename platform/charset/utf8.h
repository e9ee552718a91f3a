// UTF-8: one character appended in its encoded form, and the one decoder, which takes
// a text a piece at a time and refuses (strict) or lets through (lenient) malformed forms.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace utf8 {

// Appends the UTF-8 form of a Unicode character.
void append(std::string &out, char32_t ch);

// How a sequence of the right shape but a malformed value is taken.
enum class Policy {
  strict,  // overlong forms, surrogates and values past U+10FFFF are invalid
  lenient, // a lead byte C2h-F4h and its continuation bytes give whatever value they spell
};

// What the bytes at the start of a text hold.
enum class Status {
  complete,   // one character of length bytes
  incomplete, // a sequence begun and unbroken up to the text's end: more bytes may finish it
  invalid,    // not a character: the first byte starts nothing, or a sequence is broken
};

struct Step {
  Status status = Status::invalid;
  int length = 1; // bytes the character takes (complete); 1 otherwise
  char32_t ch = 0;
};

// Decodes the character at the start of s (ASCII included). A stream's reader keeps the
// bytes of an incomplete step and asks again when more have come. An empty s is
// incomplete.
Step next(std::string_view s, Policy policy);
// Decodes the sequence at s[at] strictly: gives its length, or 0 when it is not valid
// UTF-8 (a sequence cut short by the text's end included).
int decode(std::string_view s, std::size_t at, char32_t &ch);
// Whether the whole text is valid UTF-8.
bool valid(std::string_view s);

} // namespace utf8
