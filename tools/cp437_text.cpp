// Turning the sysop's source text (UTF-8, or bytes already in code page 437)
// into the door's form: code page 437 bytes, lines ended by CR LF.
#include "tools/cp437_text.h"

#include <cstdint>

namespace cp437_text {

namespace {

// Unicode code points of code page 437's upper half, bytes 80h to FFh.
constexpr char32_t upper_half[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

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
  if (code < 0x80)
    return static_cast<int>(code);
  for (int i = 0; i < 128; ++i)
    if (upper_half[i] == code)
      return 0x80 + i;
  for (const Fallback &f : fallbacks)
    if (f.code == code)
      return static_cast<unsigned char>(f.byte);
  return -1;
}

// Decodes one UTF-8 sequence at s[i]; gives its length, or 0 when it is not valid.
int decode_utf8(std::string_view s, std::size_t i, char32_t &code) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  int len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size())
    return 0;
  code = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b >> 6) != 0x2)
      return 0;
    code = (code << 6) | (b & 0x3F);
  }
  constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[len] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return 0;
  return len;
}

bool is_utf8(std::string_view s) {
  char32_t code;
  for (std::size_t i = 0; i < s.size();) {
    const int len = decode_utf8(s, i, code);
    if (len == 0)
      return false;
    i += len;
  }
  return true;
}

} // namespace

Converted to_cp437(std::string_view source) {
  Converted out;
  if (source.substr(0, 3) == "\xEF\xBB\xBF")
    source.remove_prefix(3); // byte-order mark
  if (!is_utf8(source)) {
    out.was_utf8 = false;
    out.text.assign(source);
    return out;
  }
  char32_t code;
  for (std::size_t i = 0; i < source.size();) {
    i += decode_utf8(source, i, code);
    const int byte = cp437_byte(code);
    if (byte < 0)
      ++out.unmapped;
    out.text.push_back(byte < 0 ? '?' : static_cast<char>(byte));
  }
  return out;
}

Converted to_dos_text(std::string_view source) {
  Converted converted = to_cp437(source);
  std::string text;
  text.reserve(converted.text.size() + converted.text.size() / 32 + 2);
  for (const std::string &line : split_lines(converted.text))
    text.append(line).append("\r\n");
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

std::string to_utf8(std::string_view cp437) {
  std::string out;
  for (const char c : cp437) {
    const auto b = static_cast<unsigned char>(c);
    const char32_t code = b < 0x80 ? b : upper_half[b - 0x80];
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return out;
}

} // namespace cp437_text
