// Only the digits of a text's first 128 characters count, the value kept modulo 2^32 (an int
// keeps its low 16 bits); two_digits shows the last two digits of the magnitude.
#include "common/numbers.h"

#include <cstdio>
#include <cstdlib>

namespace util {

std::int32_t digits_value(std::string_view text) {
  std::uint32_t v = 0;
  for (char c : text.substr(0, 128))
    if (c >= '0' && c <= '9')
      v = v * 10 + std::uint32_t(c - '0');
  return std::int32_t(v);
}

std::int16_t digits_int(std::string_view text) {
  return std::int16_t(std::uint16_t(std::uint32_t(digits_value(text)) & 0xFFFF));
}

std::string int_text(int n) {
  return std::to_string(n);
}
std::string long_text(std::int32_t n) {
  return std::to_string(n);
}

std::string hex_word(std::uint16_t n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", unsigned(n));
  return buf;
}

std::string two_digits(int n) {
  int d = int(std::abs(n % 100));
  return std::string{char('0' + d / 10), char('0' + d % 10)};
}

} // namespace util
