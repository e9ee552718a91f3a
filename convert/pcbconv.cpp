// PCBOARD.DAT comes from one table of runs in line order, each a fixed text or a caller
// value; the records go through the shared layouts, and a failed or short write ends pcbconv.
// The call starts at the logon time, so the door's minutes count this call alone.
#include "convert/pcbconv.h"

#include "common/dos_file.h"
#include "common/io_error.h"
#include "common/text_file.h"
#include "convert/drop_file.h"

#include <cstring>
#include <string_view>

namespace pcbconv {

namespace {

using pcboard_records::PcbSysRecord;
using pcboard_records::PcbUserRecord;

// Used when dos_write takes fewer bytes than asked without reporting a failure of its own.
constexpr int disk_write_error = 101;

// Where a run of PCBOARD.DAT lines takes its text from.
enum class DatSource { fixed, sysop, port, speed, bbs_name, event_time, node_flag, node_id };

// One run gives count equal lines. The text also serves node_flag and node_id, as their value when
// the node is 0.
struct DatRun {
  int count;
  DatSource source;
  const char *text; // for fixed
};

constexpr DatRun dat_runs[] = {
    {1, DatSource::fixed, "*** PCBoard Version 14.0 data file ***"},
    {1, DatSource::sysop, ""},
    {1, DatSource::fixed, "SYSOP"},
    {2, DatSource::fixed, "-1"},
    {18, DatSource::fixed, "100"},
    {5, DatSource::fixed, ""},
    {1, DatSource::fixed, "USER"}, // 29: the USERS file
    {1, DatSource::fixed, "CALLER"},
    {1, DatSource::fixed, "CNAMES"},
    {1, DatSource::fixed, "PWRD"},
    {1, DatSource::fixed, "FSEC"},
    {1, DatSource::fixed, "UPSEC"},
    {1, DatSource::fixed, "TCAN"},
    {1, DatSource::fixed, "WELCOME"},
    {1, DatSource::fixed, "NEWUSER"},
    {1, DatSource::fixed, "CLOSED"},
    {1, DatSource::fixed, "WARNING"},
    {1, DatSource::fixed, "EXPIRED"},
    {1, DatSource::fixed, "USERNET.DAT"},
    {1, DatSource::fixed, "CNFN"},
    {1, DatSource::fixed, "NEWASK"},
    {1, DatSource::fixed, "NEWREG"},
    {1, DatSource::fixed, "PCBPROT.DAT"},
    {1, DatSource::fixed, "DOWNLOAD.TXT"},
    {1, DatSource::fixed, "SCRIPT0"},
    {1, DatSource::fixed, "ANSWER0"},
    {1, DatSource::fixed, "PCBML.DAT"},
    {1, DatSource::fixed, "GTOPIC.DAT"},
    {1, DatSource::fixed, "15"},
    {1, DatSource::port, ""}, // 52
    {1, DatSource::speed, ""},
    {1, DatSource::fixed, "0"},
    {1, DatSource::fixed, "ATH0"},
    {1, DatSource::fixed, "ATH1"}, // 56: off-hook command
    {9, DatSource::fixed, "0"},
    {1, DatSource::fixed, "00:01"},
    {1, DatSource::fixed, "23:59"},
    {1, DatSource::fixed, "0"}, // 68-79: four groups of 0, 0, -1
    {1, DatSource::fixed, "0"},
    {1, DatSource::fixed, "-1"},
    {1, DatSource::fixed, "0"},
    {1, DatSource::fixed, "0"},
    {1, DatSource::fixed, "-1"},
    {1, DatSource::fixed, "0"},
    {1, DatSource::fixed, "0"},
    {1, DatSource::fixed, "-1"},
    {1, DatSource::fixed, "0"},
    {1, DatSource::fixed, "0"},
    {1, DatSource::fixed, "-1"},
    {1, DatSource::fixed, "0"}, // 80
    {4, DatSource::fixed, "-1"},
    {1, DatSource::fixed, "0"},
    {2, DatSource::fixed, "-1"},
    {1, DatSource::fixed, "0"},
    {1, DatSource::fixed, "5"},     // 89: keyboard time-out
    {1, DatSource::node_flag, "0"}, // 90
    {1, DatSource::node_id, "0"},   // 91
    {1, DatSource::fixed, "20"},
    {1, DatSource::fixed, "5"},
    {1, DatSource::bbs_name, ""}, // 94
    {1, DatSource::fixed, "PCBVIEW.BAT"},
    {1, DatSource::fixed, "ZIP"},
    {11, DatSource::fixed, ""},
    {1, DatSource::fixed, "0"}, // 108
    {1, DatSource::fixed, "99"},
    {1, DatSource::fixed, "37"},
    {2, DatSource::fixed, "0"},
    {1, DatSource::event_time, ""}, // 113
    {1, DatSource::fixed, "10"},
    {2, DatSource::fixed, "0"},
    {1, DatSource::fixed, "8"},
    {1, DatSource::fixed, "0"},
    {1, DatSource::fixed, "1"},  // 119: printer LPT1
    {29, DatSource::fixed, "0"}, // 120-148
    {1, DatSource::fixed, "20"},
    {1, DatSource::fixed, "0"},
};

std::string dat_text(const DatRun &run, const CallerFiles &c) {
  switch (run.source) {
  case DatSource::fixed:
    return run.text;
  case DatSource::sysop:
    return c.sysop_name;
  case DatSource::port:
    // Digit 2 gives COM2: and digit 0 gives NONE. The std::string around COM matters, as adding a
    // char to a literal would move a pointer instead of joining text.
    return c.port_digit == '0' ? std::string("NONE") : std::string("COM") + c.port_digit + ":";
  case DatSource::speed:
    return c.speed;
  case DatSource::bbs_name:
    return c.bbs_name;
  case DatSource::event_time:
    return c.event_time;
  case DatSource::node_flag:
    // Node 4 gives -1 here and 4 on the next line; node 0 gives the table's 0 on both.
    return c.node > 0 ? "-1" : run.text;
  case DatSource::node_id:
    return c.node > 0 ? std::to_string(c.node) : run.text;
  }
  return run.text;
}

// Writes exactly four bytes, lowest first on any machine: 1300 becomes 14 05 00 00 in hex. The
// unsigned copy gives a negative value its two's complement bytes, so -1 is four FF bytes.
void put32(unsigned char *at, std::int32_t v) {
  auto u = std::uint32_t(v);
  for (int i = 0; i < 4; ++i)
    at[i] = static_cast<unsigned char>(u >> (8 * i));
}

// Creates (or replaces) the file and writes the bytes; a failure is an I/O error.
void write_binary(std::string_view name, const std::uint8_t *bytes, int size) {
  int h = dos_file::dos_create(name);
  if (h < 0)
    io_error::raise(dos_file::last_error(), name);
  int n = dos_file::dos_write(h, bytes, size);
  // Picked up before dos_close, which could replace the last error; raising it waits until the
  // file is closed.
  int error = n < 0 ? dos_file::last_error() : n < size ? disk_write_error : 0;
  dos_file::dos_close(h);
  if (error)
    io_error::raise(error, name);
}

} // namespace

// Joins the two drop files: the DORINFO lines give the names, city, port, speed, minutes and
// graphics, and the EXITINFO record the password, phones, counts and times. Node and security are
// in neither struct, so both keep the defaults of CallerFiles.
CallerFiles from_dorinfo(const dorinfo::DorInfo &d, const exitinfo::ExitInfo &e) {
  CallerFiles c;
  c.sysop_name = d.sysop_first + " " + d.sysop_last;
  c.port_digit = d.port_digit;
  c.speed = d.speed;
  c.bbs_name = d.bbs_name;
  c.event_time = e.event_time;
  c.full_name = d.first_name + " " + d.last_name;
  c.city = d.city;
  c.password = e.password;
  c.data_phone = e.data_phone;
  c.home_phone = e.home_phone;
  c.date_digits = drop_file::date_digits(e.last_date);
  // Neither struct holds an expiration date, so the date of the last call is used here too.
  c.expiration_digits = c.date_digits;
  c.last_time = e.last_time;
  c.times_on = e.calls;
  c.page_length = e.screen_length;
  c.uploads = e.uploads;
  c.downloads = e.downloads;
  c.kb_today = e.kb_today;
  c.kb_uploaded = e.kb_uploaded;
  c.kb_downloaded = e.kb_downloaded;
  c.first_name = d.first_name;
  // Local goes by the speed here, not by the port digit as in doorsys::caller_files: a speed that
  // starts with 0 is local, an empty one is not.
  c.local = !d.speed.empty() && d.speed[0] == '0';
  c.graphics = d.ansi ? 'Y' : 'N';
  c.logon_time = e.logon_time;
  c.minutes = d.minutes;
  c.event_flag = e.event_flag;
  return c;
}

// Line n of the file is element n - 1 of the result; write_files writes them in this order.
std::vector<std::string> dat_lines(const CallerFiles &c) {
  std::vector<std::string> lines;
  for (const DatRun &run : dat_runs)
    for (int i = 0; i < run.count; ++i)
      lines.push_back(dat_text(run, c));
  return lines;
}

PcbUserRecord user_record(const CallerFiles &c) {
  PcbUserRecord u;
  u.user_name.set(c.full_name);
  u.city.set(c.city);
  u.password.set(c.password);
  u.data_phone.set(c.data_phone);
  u.home_phone.set(c.home_phone);
  u.last_date_on.set(c.date_digits);
  u.last_time_on.set(c.last_time);
  u.unused_98 = 'N';
  u.unused_99 = 'N';
  u.unused_100 = 0;
  u.unused_101.set(c.date_digits);
  u.security_level = c.security;
  u.times_on = c.times_on;
  u.page_length = c.page_length;
  u.uploads = c.uploads;
  u.downloads = c.downloads;
  // put32 fills four bytes only, so the whole field is cleared first.
  std::memset(u.unused_115, 0, sizeof u.unused_115);
  put32(u.unused_115, c.kb_today);
  u.comment_1.set(""); // 123-182: blank comments
  u.comment_2.set("");
  u.minutes_used_today = 0; // no drop file tells it; the door adds this call's minutes
  u.expiration_date.set(c.expiration_digits);
  u.unused_191 = c.security;
  u.last_conference = 0;
  // The same five bytes go into three fields: only the lowest bit of the first byte is set, the
  // rest are 0.
  const unsigned char conference_0_only[5] = {1, 0, 0, 0, 0};
  std::memcpy(u.conference_flags, conference_0_only, 5);
  std::memcpy(u.unused_198, conference_0_only, 5);
  std::memcpy(u.unused_203, conference_0_only, 5);
  // The member names and the values run crosswise: download_bytes takes the kilobytes uploaded and
  // upload_bytes those downloaded, and the DOOR.SYS test checks them this way round.
  put32(u.download_bytes, c.kb_uploaded); // 208 (its exponent byte stays 0)
  put32(u.upload_bytes, c.kb_downloaded); // 216
  u.unused_224 = 'N';
  return u;
}

PcbSysRecord sys_record(const CallerFiles &c) {
  PcbSysRecord s;
  s.display_flag.set("-1");
  s.printer_flag.set(" 0");
  s.page_bell_flag.set("-1");
  s.caller_alarm_flag.set("-1");
  s.sysop_flag = ' ';
  s.unused_9.set(" 0");
  s.graphics_mode = c.graphics;
  s.unused_12 = ' ';
  s.port_speed.set(c.speed);
  // Set from port_speed first, then replaced for a local caller, whose port_speed keeps the speed
  // of the drop file.
  s.connect_speed = s.port_speed;
  if (c.local)
    s.connect_speed.set("Local");
  // write_files puts a single record in USER, so the caller is record 1.
  s.user_record_number = 1;
  s.first_name.set(c.first_name);
  s.password.set(c.password);
  // The call starts at the logon time, so that the door's minutes since logon (and the
  // "Minutes Used" it adds to the day's) count this call alone; no adjustment is needed.
  std::int16_t logon_minutes = drop_file::minutes_of(c.logon_time);
  // A logon time of 23:50 gives 1430; an empty or unreadable one gives 0, the same as midnight.
  s.logon_minute = logon_minutes;
  s.minute_adjustment = 0;
  // Keeps HH:MM when the drop file adds seconds: 23:50:10 becomes 23:50.
  s.logon_time.set(drop_file::part(c.logon_time, 0, 5));
  s.time_allowed = c.minutes;
  s.unused_63 = 9999;
  s.conference = 0;
  s.conference_add_time = 0;
  s.credit_minutes = 0;
  s.unused_80.set("");
  s.full_name.set(c.full_name);
  s.minutes_remaining = logon_minutes;
  s.unused_111 = 0;
  s.event_time_text.set(drop_file::part(c.event_time, 0, 5));
  s.unused_117.set(" 0");
  s.unused_119.set(c.event_flag ? "-1" : "0 ");
  // The digit as a character, so '0' here where PCBOARD.DAT says NONE.
  s.com_port_char = c.port_digit;
  return s;
}

// Writes the three files in a fixed order, under names without a path. A failure raises at once,
// so the files before it are already replaced and those after it are not touched.
void write_files(const CallerFiles &c) {
  text_file::TextFile dat;
  text_file::text_assign(dat, "PCBOARD.DAT");
  text_file::text_rewrite_checked(dat);
  for (const std::string &line : dat_lines(c))
    text_file::text_write_line_checked(dat, line);
  text_file::text_close_checked(dat);

  std::uint8_t user[pcboard_records::pcb_user_size];
  pcboard_records::encode_pcb_user(user_record(c), user);
  write_binary("USER", user, int(sizeof user));

  std::uint8_t sys[pcboard_records::pcb_sys_size];
  pcboard_records::encode_pcb_sys(sys_record(c), sys);
  write_binary("PCBOARD.SYS", sys, int(sizeof sys));
}

} // namespace pcbconv
