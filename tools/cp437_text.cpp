// A text that is not valid UTF-8 is taken byte for byte; a leading byte-order mark is dropped,
// typographic marks get plain forms, and what has no code page 437 form becomes a counted
// '?'. Ctrl-Z ends a text; ASCII runs are copied whole.
#include "tools/cp437_text.h"

#include "platform/charset/cp437.h"
#include "platform/charset/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace cp437_text {

namespace {

// Typographic characters that editors put in by themselves, given their plain form.
struct Fallback {
  char32_t code;
  char byte;
};
constexpr Fallback fallbacks[] = {
    {0x2018, '\''}, {0x2019, '\''}, {0x201C, '"'}, {0x201D, '"'}, {0x2013, '-'},
    {0x2014, '-'},  {0x2212, '-'},  {0x2022, '*'}, {0x2026, '.'}, {0x00AD, '-'},
};

int cp437_byte(char32_t code) {
  if (const int byte = cp437::text_byte(code); byte >= 0)
    return byte;
  for (const Fallback &f : fallbacks)
    if (f.code == code)
      return static_cast<unsigned char>(f.byte);
  return -1;
}

// Where the first byte at or after `from` that is not ASCII lies (npos when none), eight
// bytes at a time: every ASCII byte is itself in code page 437, so a run of them is
// copied whole.
std::size_t next_non_ascii(std::string_view s, std::size_t from) {
  constexpr std::uint64_t high_bits = 0x8080808080808080u;
  std::size_t i = from;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    if (word & high_bits)
      break;
  }
  for (; i < s.size(); ++i)
    if (static_cast<unsigned char>(s[i]) >= 0x80)
      return i;
  return std::string_view::npos;
}

} // namespace

Converted to_cp437(std::string_view source) {
  Converted out;
  if (source.substr(0, 3) == "\xEF\xBB\xBF")
    source.remove_prefix(3); // byte-order mark
  std::size_t at = next_non_ascii(source, 0);
  if (at == std::string_view::npos) {
    out.text.assign(source);
    return out;
  }
  if (!utf8::valid(source)) {
    out.was_utf8 = false;
    out.text.assign(source);
    return out;
  }
  out.text.reserve(source.size());
  out.text.assign(source.substr(0, at));
  char32_t code;
  while (at < source.size()) {
    at += std::size_t(utf8::decode(source, at, code));
    const int byte = cp437_byte(code);
    if (byte < 0)
      ++out.unmapped;
    out.text.push_back(byte < 0 ? '?' : static_cast<char>(byte));
    const std::size_t run_end = std::min(next_non_ascii(source, at), source.size());
    out.text.append(source.substr(at, run_end - at));
    at = run_end;
  }
  return out;
}

Converted to_dos_text(std::string_view source) {
  Converted converted = to_cp437(source);
  // The lines as split_lines gives them, each ended by CR LF.
  std::string_view rest = converted.text;
  if (const auto eof = rest.find('\x1A'); eof != std::string_view::npos)
    rest = rest.substr(0, eof);
  std::string text;
  text.reserve(rest.size() + rest.size() / 32 + 2);
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    text.append(line).append("\r\n");
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  converted.text = std::move(text);
  return converted;
}

std::vector<std::string> split_lines(std::string_view text) {
  if (const auto eof = text.find('\x1A'); eof != std::string_view::npos)
    text = text.substr(0, eof);
  std::vector<std::string> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    lines.emplace_back(line);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return lines;
}

std::string to_utf8(std::string_view text) {
  std::string out;
  for (const char c : text)
    utf8::append(out, cp437::text_char(static_cast<unsigned char>(c)));
  return out;
}

} // namespace cp437_text
