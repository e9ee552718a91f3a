// The file is checked before any value is used: too few lines, a bad COM line, a required
// number that is none or no caller's name refuses it with the reason; other bad numbers count
// as 0. Only the 52-line form gives the sysop's name, the event and the times of the call.
#include "convert/doorsys.h"

#include "convert/drop_file.h"

#include <cstdio>

namespace doorsys {

namespace {

// Reads a DOOR.SYS into a DoorSys and maps that to the values for the PCBoard files. parse checks
// the port line, then runs the numeric lines through one table, and then copies the text lines;
// caller_files expects a DoorSys that parse accepted. The table's maxima matter to both, since
// caller_files narrows the numbers with plain casts.
constexpr std::size_t short_form = 31, long_form = 52;

// A numeric line: its number (1-based), what it holds, the largest value, and whether
// a line that is no number makes the file unusable (else it counts as 0).
struct NumberLine {
  std::size_t line;
  const char *what;
  long max;
  bool required;
};
// A maximum here must fit the type that caller_files casts to: 32767 for the 16-bit minutes, 255
// for the 8-bit page length, 65535 for the 16-bit counts. Security is the exception, since parse
// caps it at 255.
constexpr NumberLine number_lines[] = {
    {4, "node number", 65535, false},
    {15, "security level", 65535, true},
    {16, "times on", 65535, false},
    {19, "minutes left", 32767, true},
    {21, "page length", 255, false},
    {28, "uploads", 65535, false},
    {29, "downloads", 65535, false},
    {30, "kilobytes today", 2147483647, false},
    {48, "kilobytes uploaded", 2147483647, false},
    {49, "kilobytes downloaded", 2147483647, false},
};

// "COMn" with an optional colon, n one digit, in either case.
bool port_line(const std::string &t, char &digit) {
  std::string s = drop_file::trimmed(t);
  // Four characters, or five ending in a colon, so COM1 and COM1: pass and COM12: does not.
  if (s.size() != 4 && !(s.size() == 5 && s[4] == ':'))
    return false;
  // Setting bit 0x20 turns an ASCII capital into its small letter, so one comparison covers both
  // cases.
  if ((s[0] | 0x20) != 'c' || (s[1] | 0x20) != 'o' || (s[2] | 0x20) != 'm')
    return false;
  if (s[3] < '0' || s[3] > '9')
    return false;
  // Written only on success; a refused line leaves the caller's digit as it was.
  digit = s[3];
  return true;
}

char graphics_of(const std::string &t) {
  std::string s = drop_file::trimmed(t);
  for (char &c : s)
    if (c >= 'a' && c <= 'z')
      c = char(c - 32);
  if (s == "GR" || s == "RIP")
    return 'Y';
  if (s == "7E")
    return '7';
  // Anything else, an empty line included, means no graphics.
  return 'N';
}

} // namespace

std::string parse(const std::vector<std::string> &l, DoorSys &d) {
  if (l.size() < short_form)
    return "it has " + std::to_string(l.size()) + " lines, not the 31 or 52 of DOOR.SYS";
  // A file of 32 to 51 lines is read as the short form, and its lines beyond 31 fill no field.
  d.form = l.size() >= long_form ? 52 : 31;
  if (!port_line(l[0], d.port_digit))
    return "line 1 (COM port) is " + drop_file::quoted(l[0]) + ", not COM0: to COM9:";
  long v[long_form + 1] = {};
  for (const NumberLine &n : number_lines) {
    if (n.line > l.size())
      continue;
    std::optional<long> value = drop_file::count(l[n.line - 1], n.max);
    if (!value && n.required)
      return "line " + std::to_string(n.line) + " (" + n.what + ") is " +
             drop_file::quoted(l[n.line - 1]) + ", not a number up to " + std::to_string(n.max);
    v[n.line] = value.value_or(0);
  }
  std::string baud = drop_file::trimmed(l[1]);
  // Keeps what stands before the first blank, so "19200 ARQ" gives "19200".
  d.baud = baud.substr(0, baud.find(' '));
  d.node = int(v[4]);
  d.name = drop_file::trimmed(l[9]);
  if (d.name.empty())
    return "no caller is named on line 10";
  d.city = drop_file::trimmed(l[10]);
  d.home_phone = drop_file::trimmed(l[11]);
  d.data_phone = drop_file::trimmed(l[12]);
  d.password = drop_file::trimmed(l[13]);
  // The level ends up in 8 bits, so 300 is held at 255 rather than wrapping.
  d.security = v[15] > 255 ? 255 : int(v[15]);
  d.times_on = v[16];
  d.last_date = drop_file::trimmed(l[16]);
  d.minutes = int(v[19]);
  d.graphics = graphics_of(l[19]);
  d.page_length = int(v[21]);
  d.expiration = drop_file::trimmed(l[24]);
  d.uploads = v[28];
  d.downloads = v[29];
  d.kb_today = v[30];
  // The short form leaves these fields empty or 0, and caller_files relies on that for its
  // defaults.
  if (d.form == 52) {
    d.sysop_name = drop_file::trimmed(l[34]);
    d.event_time = drop_file::trimmed(l[36]);
    d.logon_time = drop_file::trimmed(l[43]);
    d.last_time = drop_file::trimmed(l[44]);
    d.kb_uploaded = v[48];
    d.kb_downloaded = v[49];
  }
  return "";
}

pcbconv::CallerFiles caller_files(const DoorSys &d, pc_clock::TimeOfDay now) {
  char time[16];
  std::snprintf(time, sizeof time, "%02d:%02d", now.hour % 100, now.minute % 100);
  pcbconv::CallerFiles c;
  c.sysop_name = d.sysop_name.empty() ? std::string("SYSOP") : d.sysop_name;
  c.port_digit = d.port_digit;
  // COM0 is how the file marks a caller without a port.
  c.local = d.port_digit == '0';
  c.speed = d.baud;
  c.event_time = d.event_time;
  c.node = d.node;
  c.full_name = d.name;
  c.first_name = d.name.substr(0, d.name.find(' '));
  c.city = d.city;
  c.password = d.password;
  c.data_phone = d.data_phone;
  c.home_phone = d.home_phone;
  c.date_digits = drop_file::date_digits(d.last_date);
  c.expiration_digits = drop_file::date_digits(d.expiration);
  c.last_time = d.last_time;
  c.security = std::uint8_t(d.security);
  c.times_on = std::uint16_t(d.times_on);
  c.page_length = std::uint8_t(d.page_length);
  c.uploads = std::uint16_t(d.uploads);
  c.downloads = std::uint16_t(d.downloads);
  c.kb_today = std::int32_t(d.kb_today);
  c.kb_uploaded = std::int32_t(d.kb_uploaded);
  c.kb_downloaded = std::int32_t(d.kb_downloaded);
  c.graphics = d.graphics;
  c.logon_time = d.logon_time.empty() ? std::string(time) : d.logon_time;
  c.minutes = std::int16_t(d.minutes);
  return c;
}

} // namespace doorsys
