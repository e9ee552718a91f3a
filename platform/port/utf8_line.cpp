// A caller whose terminal speaks UTF-8: code page 437 to UTF-8 through the project's
// one glyph table, and a UTF-8 decoder that keeps a split sequence between reads.
#include "platform/port/utf8_line.h"

#include "platform/charset/cp437.h"

namespace utf8_line {

namespace {

constexpr char unknown = '?';

// The continuation bytes a lead byte announces, and the smallest code of that length
// (a longer form than needed is malformed). 0 continuations: not a lead byte.
struct Lead {
  std::uint8_t from, to, continuations, mask;
};
constexpr Lead leads[] = {
    {0xC2, 0xDF, 1, 0x1F},
    {0xE0, 0xEF, 2, 0x0F},
    {0xF0, 0xF4, 3, 0x07},
};
constexpr char32_t smallest[] = {0, 0x80, 0x800, 0x10000};

void finish(Decoder &d, std::string &out) {
  const bool valid =
      d.code >= smallest[d.length] && d.code <= 0x10FFFF && !(d.code >= 0xD800 && d.code <= 0xDFFF);
  const int byte = valid ? cp437::from_unicode(d.code) : -1;
  out += byte >= 0 ? char(byte) : unknown;
  d = Decoder{};
}

} // namespace

std::string to_utf8(std::string_view in) {
  std::string out;
  out.reserve(in.size() + in.size() / 2);
  for (char c : in) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b < 0x80)
      out += c;
    else
      out += cp437::to_utf8(b);
  }
  return out;
}

std::string to_cp437(Decoder &d, std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (char c : in) {
    const auto b = static_cast<std::uint8_t>(c);
    if (d.need > 0 && (b & 0xC0) == 0x80) {
      d.code = (d.code << 6) | (b & 0x3F);
      if (--d.need == 0)
        finish(d, out);
      continue;
    }
    if (d.need > 0) { // a sequence cut short by a new character
      out += unknown;
      d = Decoder{};
    }
    if (b < 0x80) {
      out += c;
      continue;
    }
    bool lead = false;
    for (const Lead &l : leads)
      if (b >= l.from && b <= l.to) {
        d = Decoder{char32_t(b & l.mask), l.continuations, l.continuations};
        lead = true;
      }
    if (!lead)
      out += unknown;
  }
  return out;
}

} // namespace utf8_line
