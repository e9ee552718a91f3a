// Only ASCII letters are upper-cased. A number may start with blanks, a sign and $ for hex;
// anything else in it makes it no number, and the value keeps its low 16 bits, signed.
#include "editor/entries.h"

namespace entries {

namespace {

int digit_value(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9')
    v = c - '0';
  else if (base == 16 && c >= 'a' && c <= 'f')
    v = c - 'a' + 10;
  else if (base == 16 && c >= 'A' && c <= 'F')
    v = c - 'A' + 10;
  return v;
}

} // namespace

std::string upper_case(std::string_view text) {
  std::string out(text);
  for (char &c : out)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool convert_number(std::string_view text, std::int16_t &value) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ')
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i >= text.size())
    return false;
  std::uint32_t n = 0; // 32-bit arithmetic; only the low 16 bits are kept
  for (; i < text.size(); ++i) {
    const int d = digit_value(text[i], base);
    if (d < 0)
      return false;
    n = n * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
  }
  if (negative)
    n = 0u - n;
  value = static_cast<std::int16_t>(static_cast<std::uint16_t>(n & 0xFFFFu));
  return true;
}

} // namespace entries
