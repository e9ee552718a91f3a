// Strict decoding refuses overlong forms, surrogates and values past U+10FFFF; a piece that
// ends inside a character is incomplete, not invalid, so its rest may follow; a refusal takes
// one byte.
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

namespace {

// The lead bytes of multi-byte characters: how many continuation bytes follow and which
// bits of the lead are the character's.
struct Lead {
  unsigned char from, to;
  int continuations;
  unsigned char mask;
};
constexpr Lead leads[] = {
    {0xC2, 0xDF, 1, 0x1F},
    {0xE0, 0xEF, 2, 0x0F},
    {0xF0, 0xF4, 3, 0x07},
};
// The smallest character each length may carry: a longer form than needed is overlong.
constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};

bool well_formed(char32_t ch, int length) {
  return ch >= least[length] && ch <= 0x10FFFF && !(ch >= 0xD800 && ch <= 0xDFFF);
}

} // namespace

Step next(std::string_view s, Policy policy) {
  if (s.empty())
    return {Status::incomplete, 1, 0};
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80)
    return {Status::complete, 1, b0};
  const Lead *lead = nullptr;
  for (const Lead &l : leads)
    if (b0 >= l.from && b0 <= l.to)
      lead = &l;
  if (!lead)
    return {Status::invalid, 1, 0};
  char32_t ch = b0 & lead->mask;
  for (int k = 1; k <= lead->continuations; ++k) {
    if (static_cast<std::size_t>(k) == s.size())
      return {Status::incomplete, 1, 0};
    const auto b = static_cast<unsigned char>(s[static_cast<std::size_t>(k)]);
    if ((b & 0xC0) != 0x80)
      return {Status::invalid, 1, 0};
    ch = (ch << 6) | (b & 0x3F);
  }
  const int length = lead->continuations + 1;
  if (policy == Policy::strict && !well_formed(ch, length))
    return {Status::invalid, 1, 0};
  return {Status::complete, length, ch};
}

int decode(std::string_view s, std::size_t at, char32_t &ch) {
  const Step step = next(s.substr(at), Policy::strict);
  if (step.status != Status::complete)
    return 0;
  ch = step.ch;
  return step.length;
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
