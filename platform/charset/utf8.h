// UTF-8: one character appended in its encoded form, and one decoded with the checks
// that refuse overlong forms, surrogates and values past Unicode's end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace utf8 {

// Appends the UTF-8 form of a Unicode character.
void append(std::string &out, char32_t ch);
// Decodes the sequence at s[at]: gives its length, or 0 when it is not valid UTF-8.
int decode(std::string_view s, std::size_t at, char32_t &ch);
// Whether the whole text is valid UTF-8.
bool valid(std::string_view s);

} // namespace utf8
