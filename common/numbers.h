// Numbers and their texts: the door's rule for reading a number from any text, and
// decimal, hexadecimal and two-digit texts of numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace util {

// The door's number rule: the digits 0-9 of text (its first 128 characters) in
// order, read as a decimal number kept modulo 2^32; no digits give 0.
std::int32_t digits_value(std::string_view text);
// The low 16 bits of digits_value, as a signed value.
std::int16_t digits_int(std::string_view text);

// Decimal text without leading spaces.
std::string int_text(int n);
std::string long_text(std::int32_t n);
// Four upper-case hexadecimal digits.
std::string hex_word(std::uint16_t n);
// The last two decimal digits of n, with a leading zero.
std::string two_digits(int n);

} // namespace util
