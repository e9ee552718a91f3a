// Every numeric line must be a number within its bound or the file is refused with the
// reason; time left beyond a day's minutes is taken as seconds. The endpoint line is built
// only from the checked comm type and handle, so a hostile file runs nothing.
#include "convert/door32.h"

#include "common/text_file.h"
#include "convert/drop_file.h"

#include <cstdio>

namespace door32 {

namespace {

// Turns the lines of a DOOR32.SYS into a Door32 and then into the values for the PCBoard files and
// the start script. parse comes first: it checks the numeric lines against one table and limits
// the values so that the narrower fields filled by caller_files can hold them. endpoint_line
// prints the handle from the parsed number, not from the file's text, and write_endpoint_file
// stores that line.
constexpr std::size_t line_count = 11;
constexpr int minutes_in_a_day = 1440;
constexpr long largest_handle = 2147483647;

// One numeric line: its number (1-based), what it holds, the largest value.
struct NumberLine {
  std::size_t line;
  const char *what;
  long max;
};
constexpr NumberLine number_lines[] = {
    {1, "comm type", 2},          {2, "comm handle", largest_handle}, {3, "baud rate", 99999999},
    {8, "security level", 65535}, {9, "time left", 9999999},          {10, "emulation", 99},
    {11, "node number", 65535},
};

// With no blank, find gives npos and substr returns the whole name.
std::string first_word(const std::string &name) {
  return name.substr(0, name.find(' '));
}

} // namespace

// On an error d may be partly filled, so use it only when the result is "". Lines after the 11th
// are ignored.
std::string parse(const std::vector<std::string> &l, Door32 &d) {
  if (l.size() < line_count)
    return "it has " + std::to_string(l.size()) + " lines, not the 11 of DOOR32.SYS";
  // Indexed by the 1-based line number; slot 0 stays unused.
  long v[line_count + 1] = {};
  for (const NumberLine &n : number_lines) {
    std::optional<long> value = drop_file::count(l[n.line - 1], n.max);
    if (!value)
      return "line " + std::to_string(n.line) + " (" + n.what + ") is " +
             drop_file::quoted(l[n.line - 1]) + ", not a number up to " + std::to_string(n.max);
    v[n.line] = *value;
  }
  d.comm = CommType(v[1]);
  d.handle = v[2];
  d.baud = std::to_string(v[3]);
  d.bbs_id = l[3];
  d.real_name =
      drop_file::trimmed(l[5]).empty() ? drop_file::trimmed(l[6]) : drop_file::trimmed(l[5]);
  if (d.real_name.empty())
    return "no caller is named on line 6 or 7";
  // caller_files stores the level in 8 bits, so a level of 300 becomes 255 instead of wrapping to
  // 44.
  d.security = v[8] > 255 ? 255 : int(v[8]);
  // 5400 is taken as seconds and gives 90 minutes, while 1440 itself still counts as minutes.
  d.minutes = v[9] > minutes_in_a_day ? int(v[9] / 60) : int(v[9]);
  // The largest accepted time, 9999999 seconds, is 166666 minutes, too many for the 16-bit minutes
  // in caller_files.
  if (d.minutes > 32767)
    d.minutes = 32767;
  d.emulation = int(v[10]);
  d.node = int(v[11]);
  return "";
}

pcbconv::CallerFiles caller_files(const Door32 &d, pc_clock::Date today, pc_clock::TimeOfDay now) {
  char date[16], time[16];
  std::snprintf(date, sizeof date, "%02d%02d%02d", today.year % 100, today.month % 100,
                today.day % 100); // YYMMDD
  std::snprintf(time, sizeof time, "%02d:%02d", now.hour % 100, now.minute % 100);
  pcbconv::CallerFiles c;
  c.sysop_name = "SYSOP";
  c.local = d.comm == CommType::local;
  c.port_digit = c.local ? '0' : '1';
  c.speed = c.local ? "0" : d.baud;
  c.bbs_name = d.bbs_id;
  c.node = d.node;
  c.full_name = d.real_name;
  c.first_name = first_word(d.real_name);
  c.date_digits = date;
  c.expiration_digits = date;
  c.security = std::uint8_t(d.security);
  c.page_length = 23;
  c.graphics = d.emulation == 0 ? 'N' : 'Y';
  c.logon_time = time;
  c.minutes = std::int16_t(d.minutes);
  return c;
}

std::string endpoint_line(const Door32 &d) {
  switch (d.comm) {
  case CommType::local:
    return "";
  case CommType::serial:
    return "COM1=fd:" + std::to_string(d.handle);
  case CommType::telnet:
    return "COM1=telnet:" + std::to_string(d.handle);
  }
  return "";
}

void write_endpoint_file(const Door32 &d) {
  text_file::TextFile f;
  text_file::text_assign(f, endpoint_file_name);
  text_file::text_rewrite_checked(f);
  std::string line = endpoint_line(d);
  if (!line.empty())
    text_file::text_write_checked(f, line + "\n"); // LF alone: the script's read takes it
  text_file::text_close_checked(f);
}

} // namespace door32
