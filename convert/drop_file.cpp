// Reading stops at Ctrl-Z; a number is digits only (plain_integer allows a sign) and one too
// large is no number; quoted shows control bytes as \xNN, so a hostile line drives no terminal.
#include "convert/drop_file.h"

#include "common/text_file.h"

#include <cstdio>

namespace drop_file {

int read_lines(std::string_view name, std::size_t max_lines, std::vector<std::string> &lines) {
  lines.clear();
  text_file::TextFile f;
  text_file::text_assign(f, name);
  int result = text_file::text_reset(f);
  if (result != 0)
    return result;
  std::string line;
  while (lines.size() < max_lines && !text_file::text_eof(f)) {
    result = text_file::text_read_line_max(f, line, 255);
    // Leaves the loop rather than the function, so the file is still closed and the error still
    // returned.
    if (result != 0)
      break;
    if (line.size() == 1 && line[0] == text_file::ctrl_z)
      break; // the end mark, or a line that starts with it
    lines.push_back(line);
  }
  text_file::text_close(f);
  return result;
}

std::optional<std::int16_t> plain_integer(std::string_view t) {
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-'))
    negative = t[i++] == '-';
  if (i == t.size())
    return std::nullopt;
  long v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9')
      return std::nullopt;
    v = v * 10 + (t[i] - '0');
    // Lets 32768 through for now, as -32768 is in range; a positive 32768 is refused once the sign
    // is applied. Checking at each digit also keeps v small however long the text is.
    if (v > 32768)
      return std::nullopt;
  }
  if (negative)
    v = -v;
  if (v > 32767)
    return std::nullopt;
  return std::int16_t(v);
}

std::string trimmed(std::string_view t) {
  std::size_t from = t.find_first_not_of(" \t");
  if (from == std::string_view::npos)
    return std::string();
  std::size_t to = t.find_last_not_of(" \t");
  return std::string(t.substr(from, to - from + 1));
}

std::optional<long> count(std::string_view text, long max) {
  std::string t = trimmed(text);
  // A blank line is no number rather than 0, which lets doorsys::parse refuse an empty required
  // line.
  if (t.empty())
    return std::nullopt;
  long v = 0;
  for (char c : t) {
    if (c < '0' || c > '9')
      return std::nullopt;
    v = v * 10 + (c - '0');
    if (v > max)
      return std::nullopt;
  }
  return v;
}

std::string quoted(const std::string &text) {
  std::string out = "\"";
  // Unsigned, because a signed char would make bytes from 128 up negative and send them through
  // the \x form.
  for (unsigned char c : text)
    if (c < 32 || c == 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += char(c);
    }
  return out + "\"";
}

std::string part(std::string_view text, std::size_t from, std::size_t n) {
  // substr throws when it starts past the end, so a short text is answered here.
  if (from >= text.size())
    return std::string();
  return std::string(text.substr(from, n));
}

// Both parts sit at fixed places, so the hour needs two digits: 09:15 gives 555, but 9:15 gives 5,
// as "9:" is no number and only "5" is left from the fourth character on.
std::int16_t minutes_of(std::string_view hhmm) {
  int hours = plain_integer(part(hhmm, 0, 2)).value_or(0);
  int minutes = plain_integer(part(hhmm, 3, 2)).value_or(0);
  return std::int16_t(hours * 60 + minutes);
}

// A date of ten characters has the last two digits of its year at offset 8: 06/14/1994 gives
// 940614. Nothing checks for digits, and a text under eight characters gives fewer than six.
std::string date_digits(std::string_view date) {
  std::size_t year_at = date.size() >= 10 ? 8 : 6;
  return part(date, year_at, 2) + part(date, 0, 2) + part(date, 3, 2);
}

} // namespace drop_file
