// A caller whose terminal speaks UTF-8: code page 437 to UTF-8 through the project's
// one glyph table, and back through its one UTF-8 decoder, a split sequence kept.
#include "platform/port/utf8_line.h"

#include "platform/charset/cp437.h"
#include "platform/charset/utf8.h"

namespace utf8_line {

namespace {

constexpr char unknown = '?';

// The code page 437 byte for one whole sequence: ASCII as it is, a malformed form
// (overlong, a surrogate, past U+10FFFF) or a character the code page lacks as '?'.
char cp437_of(std::string_view sequence, char32_t ch) {
  if (sequence.size() == 1)
    return char(ch);
  if (utf8::next(sequence, utf8::Policy::strict).status != utf8::Status::complete)
    return unknown;
  const int byte = cp437::from_unicode(ch);
  return byte >= 0 ? char(byte) : unknown;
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
  std::string text = std::move(d.pending);
  text += in;
  d.pending.clear();
  std::string out;
  out.reserve(text.size());
  for (std::string_view rest = text; !rest.empty();) {
    // Read leniently, so that a malformed sequence of the right shape is one '?'.
    const utf8::Step step = utf8::next(rest, utf8::Policy::lenient);
    if (step.status == utf8::Status::incomplete) {
      d.pending = std::string(rest);
      break;
    }
    const std::size_t length = step.status == utf8::Status::complete ? std::size_t(step.length) : 1;
    out +=
        step.status == utf8::Status::complete ? cp437_of(rest.substr(0, length), step.ch) : unknown;
    rest.remove_prefix(length);
  }
  return out;
}

} // namespace utf8_line
