// UTF-8: one character appended in its encoded form, and one decoded with the checks
// that refuse overlong forms, surrogates and values past Unicode's end.
#include "platform/charset/utf8.h"

namespace utf8 {

void append(std::string &out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

int decode(std::string_view s, std::size_t at, char32_t &ch) {
  const auto b0 = static_cast<unsigned char>(s[at]);
  const int len = b0 < 0x80           ? 1
                  : (b0 >> 5) == 0x6  ? 2
                  : (b0 >> 4) == 0xE  ? 3
                  : (b0 >> 3) == 0x1E ? 4
                                      : 0;
  if (len == 0 || at + len > s.size())
    return 0;
  ch = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[at + k]);
    if ((b >> 6) != 0x2)
      return 0;
    ch = (ch << 6) | (b & 0x3F);
  }
  constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (ch < least[len] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF))
    return 0;
  return len;
}

bool valid(std::string_view s) {
  char32_t ch;
  for (std::size_t i = 0; i < s.size();) {
    const int len = decode(s, i, ch);
    if (len == 0)
      return false;
    i += len;
  }
  return true;
}

} // namespace utf8
