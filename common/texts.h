// Text helpers: upper-casing, trimming the line end, and the door's bounded
// search-and-replace of a pattern in a line.
#pragma once

#include "common/short_text.h"

#include <string>
#include <string_view>

namespace util {

// a-z to A-Z in place; other characters (code page 437 included) unchanged.
void upper_case(std::string &text);
template <std::size_t N> void upper_case(ShortText<N> &text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] >= 'a' && text[i] <= 'z')
      text[i] = char(text[i] - 'a' + 'A');
}
std::string upper_cased(std::string_view text);
// Without the trailing characters of code 32 or less.
std::string trim_right(std::string_view text);

// Replaces the first occurrence of pattern (searched from the start each time) at
// most 10 times; pattern and replacement cut to 65, the line to 255 characters.
void replace_all(std::string &line, std::string_view pattern, std::string_view replacement);

} // namespace util
