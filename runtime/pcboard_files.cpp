// PCBoard's files as the door sees them: PCBOARD.SYS (128 bytes), the caller's
// 400-byte USERS record, PCBOARD.DAT, the caller log and the printer copy.
#include "runtime/pcboard_files.h"

#include "common/dos_file.h"
#include "common/text_file.h"
#include "common/util.h"
#include "platform/dos/locks.h"
#include "runtime/display.h"
#include "runtime/startup.h"

#include <cstring>

namespace pcboard_files {

PcbSysRecord pcb_sys;
PcbUserRecord pcb_user;
PcbDatConfig pcb_dat;

namespace {

// ---- The byte layouts: every field with its offset, in one list per record ----

template <class R, class V> void sys_fields(R &r, V &&v) {
  v(0, r.display_flag);
  v(2, r.printer_flag);
  v(4, r.page_bell_flag);
  v(6, r.caller_alarm_flag);
  v(8, r.sysop_flag);
  v(9, r.unused_9);
  v(11, r.graphics_mode);
  v(12, r.unused_12);
  v(13, r.port_speed);
  v(18, r.connect_speed);
  v(23, r.user_record_number);
  v(25, r.first_name);
  v(40, r.password);
  v(52, r.logon_minute);
  v(54, r.minute_adjustment);
  v(56, r.logon_time);
  v(61, r.time_allowed);
  v(63, r.unused_63);
  v(65, r.conference);
  v(66, r.unused_66);
  v(71, r.unused_71);
  v(76, r.conference_add_time);
  v(78, r.credit_minutes);
  v(80, r.unused_80);
  v(84, r.full_name);
  v(109, r.minutes_remaining);
  v(111, r.unused_111);
  v(112, r.event_time_text);
  v(117, r.unused_117);
  v(119, r.unused_119);
  v(121, r.unused_121);
  v(125, r.com_port_char);
  v(126, r.unused_126);
}

template <class R, class V> void user_fields(R &r, V &&v) {
  v(0, r.user_name);
  v(25, r.city);
  v(49, r.password);
  v(61, r.data_phone);
  v(74, r.home_phone);
  v(87, r.last_date_on);
  v(93, r.last_time_on);
  v(98, r.unused_98);
  v(99, r.unused_99);
  v(100, r.unused_100);
  v(101, r.unused_101);
  v(107, r.security_level);
  v(108, r.times_on);
  v(110, r.page_length);
  v(111, r.uploads);
  v(113, r.downloads);
  v(115, r.unused_115);
  v(123, r.comment_1);
  v(153, r.comment_2);
  v(183, r.minutes_used_today);
  v(185, r.expiration_date);
  v(191, r.unused_191);
  v(192, r.last_conference);
  v(193, r.conference_flags);
  v(198, r.unused_198);
  v(203, r.unused_203);
  v(208, r.download_bytes);
  v(216, r.upload_bytes);
  v(224, r.unused_224);
  v(225, r.unused_225);
  v(385, r.unused_385);
  v(394, r.scratch_number);
  v(395, r.unused_395);
}

// Reads each field from its offset (16-bit numbers little-endian).
struct Decoder {
  const std::uint8_t *b;
  template <std::size_t N> void operator()(std::size_t at, PcbText<N> &f) const {
    std::memcpy(f.c.data(), b + at, N);
  }
  template <std::size_t N> void operator()(std::size_t at, unsigned char (&f)[N]) const {
    std::memcpy(f, b + at, N);
  }
  void operator()(std::size_t at, char &f) const { f = char(b[at]); }
  void operator()(std::size_t at, std::uint8_t &f) const { f = b[at]; }
  void operator()(std::size_t at, std::uint16_t &f) const {
    f = std::uint16_t(b[at] | (b[at + 1] << 8));
  }
  void operator()(std::size_t at, std::int16_t &f) const {
    f = std::int16_t(std::uint16_t(b[at] | (b[at + 1] << 8)));
  }
};

// Writes each field at its offset.
struct Encoder {
  std::uint8_t *b;
  template <std::size_t N> void operator()(std::size_t at, const PcbText<N> &f) const {
    std::memcpy(b + at, f.c.data(), N);
  }
  template <std::size_t N> void operator()(std::size_t at, const unsigned char (&f)[N]) const {
    std::memcpy(b + at, f, N);
  }
  void operator()(std::size_t at, char f) const { b[at] = std::uint8_t(f); }
  void operator()(std::size_t at, std::uint8_t f) const { b[at] = f; }
  void operator()(std::size_t at, std::uint16_t f) const {
    b[at] = std::uint8_t(f);
    b[at + 1] = std::uint8_t(f >> 8);
  }
  void operator()(std::size_t at, std::int16_t f) const { (*this)(at, std::uint16_t(f)); }
};

// ---- PCBOARD.DAT: the four reading kinds, one table of lines ----

enum class Reading { skip, string, integer, boolean, raw };

struct DatLine {
  int line;
  Reading reading;
  std::size_t length; // characters kept (skip-reader and raw line)
  void (*store)(const std::string &value);
};

bool flag_value(const std::string &v) {
  return !v.empty() && (v[0] == '-' || v[0] == 'Y');
}

// The parameters of a colour sequence: digits and ';' only, so that nothing else in
// the line ever reaches the caller inside an escape sequence.
std::string colour_parameters(const std::string &v) {
  std::string out;
  for (char c : v)
    if ((c >= '0' && c <= '9') || c == ';')
      out += c;
  return out;
}

void store_port(const std::string &v) {
  // The fourth character of "COMn" names the port; "NONE" (or a local caller) none.
  if (startup::local_caller || v.size() < 4 || v[3] == 'E')
    startup::com_port_index = -1;
  else
    startup::com_port_index = int(static_cast<unsigned char>(v[3])) - '1';
}

const DatLine dat_lines[] = {
    {2, Reading::string, 254, [](const std::string &v) { pcb_dat.sysop_name = v; }},
    {5, Reading::boolean, 0, [](const std::string &v) { pcb_dat.local_graphics = flag_value(v); }},
    {29, Reading::string, 254, [](const std::string &v) { pcb_dat.users_path = v; }},
    {30, Reading::string, 254, [](const std::string &v) { pcb_dat.caller_log_path = v; }},
    {47, Reading::string, 254, [](const std::string &v) { pcb_dat.logoff_file = v; }},
    {52, Reading::skip, 255, store_port},
    {56, Reading::string, 254, [](const std::string &v) { pcb_dat.offhook_command = v; }},
    {61, Reading::boolean, 0,
     [](const std::string &v) { pcb_dat.offhook_at_logoff = flag_value(v); }},
    {71, Reading::boolean, 0,
     [](const std::string &v) { pcb_dat.eight_bit_input = flag_value(v); }},
    {78, Reading::boolean, 0, [](const std::string &v) { pcb_dat.exit_to_dos = flag_value(v); }},
    {82, Reading::boolean, 0, [](const std::string &v) { pcb_dat.allow_escape = flag_value(v); }},
    {89, Reading::integer, 0,
     [](const std::string &v) { pcb_dat.keyboard_timeout = util::digits_int(v); }},
    {90, Reading::boolean, 0, [](const std::string &v) { pcb_dat.node_flag = flag_value(v); }},
    {91, Reading::string, 254, [](const std::string &v) { pcb_dat.node_id = v; }},
    {96, Reading::raw, 4, [](const std::string &v) { pcb_dat.archive_extension = v; }},
    {97, Reading::string, 254, [](const std::string &v) { pcb_dat.sysop_macros[0] = v; }},
    {98, Reading::string, 254, [](const std::string &v) { pcb_dat.sysop_macros[1] = v; }},
    {99, Reading::string, 254, [](const std::string &v) { pcb_dat.sysop_macros[2] = v; }},
    {100, Reading::string, 254, [](const std::string &v) { pcb_dat.sysop_macros[3] = v; }},
    {101, Reading::string, 254, [](const std::string &v) { pcb_dat.sysop_macros[4] = v; }},
    {102, Reading::string, 254, [](const std::string &v) { pcb_dat.sysop_macros[5] = v; }},
    {103, Reading::string, 254, [](const std::string &v) { pcb_dat.sysop_macros[6] = v; }},
    {104, Reading::string, 254, [](const std::string &v) { pcb_dat.sysop_macros[7] = v; }},
    {105, Reading::string, 254, [](const std::string &v) { pcb_dat.sysop_macros[8] = v; }},
    {106, Reading::string, 254, [](const std::string &v) { pcb_dat.sysop_macros[9] = v; }},
    {108, Reading::integer, 0,
     [](const std::string &v) { pcb_dat.conference_count = util::digits_int(v); }},
    {110, Reading::string, 254,
     [](const std::string &v) { pcb_dat.default_colour_code = colour_parameters(v); }},
    {111, Reading::string, 254,
     [](const std::string &v) {
       pcb_dat.default_attribute_code = colour_parameters(v);
       display::set_default_colour(pcb_dat.default_attribute_code.view(),
                                   pcb_dat.default_colour_code.view());
     }},
    {112, Reading::boolean, 0, [](const std::string &v) { pcb_dat.event_active = flag_value(v); }},
    {113, Reading::skip, 7, [](const std::string &v) { pcb_dat.event_time = v; }},
    {114, Reading::integer, 0,
     [](const std::string &v) { pcb_dat.event_margin = util::digits_int(v); }},
    {116, Reading::boolean, 0,
     [](const std::string &v) { pcb_dat.event_no_shorten = flag_value(v); }},
    {119, Reading::string, 254, [](const std::string &v) { pcb_dat.printer_port = v; }},
};
constexpr int dat_last_line = 120;
constexpr std::size_t dat_buffer_size = 8192;

// One line as the text-file device gives it, except that a line past the end of the
// file (or past a Ctrl-Z end mark), which the device gives as a lone Ctrl-Z, reads as
// an empty line: a short file never hands a Ctrl-Z on as a value.
void read_dat_line(text_file::TextFile &f, std::string &line) {
  text_file::text_read_line_checked(f, line);
  if (line == "\x1a")
    line.clear();
}

// One value by its reading kind.
std::string read_value(text_file::TextFile &f, Reading reading, std::size_t length) {
  std::string line;
  read_dat_line(f, line);
  switch (reading) {
  case Reading::skip:
    while (!line.empty() && line[0] == '#')
      read_dat_line(f, line);
    return line.substr(0, length);
  case Reading::string:
    return line.substr(0, 254);
  case Reading::integer:
    return line.substr(0, 9);
  case Reading::raw:
    return line.substr(0, length);
  case Reading::boolean:
    return line;
  }
  return line;
}

void wait_seconds(int s) {
  util::delay_ms(s * 1000);
}

// PCBOARD.SYS names nobody: the message, the door batch removed for the entry codes
// that run it again, a short wait, exit code 0; nothing logged or written back.
[[noreturn]] void end_not_logged_in() {
  startup::bios_line("User not logged in or Invalid PCBOARD.SYS!");
  char e = startup::entry_code;
  if (e == '-' || e == 'N' || e == 'R')
    dos_file::dos_delete(startup::door_batch_name.view());
  wait_seconds(2);
  startup::end_program(0);
}

} // namespace

// ---- Byte formats ----

PcbSysRecord decode_pcb_sys(const std::uint8_t *bytes) {
  PcbSysRecord r;
  sys_fields(r, Decoder{bytes});
  return r;
}
void encode_pcb_sys(const PcbSysRecord &r, std::uint8_t *bytes) {
  sys_fields(r, Encoder{bytes});
}
PcbUserRecord decode_pcb_user(const std::uint8_t *bytes) {
  PcbUserRecord r;
  user_fields(r, Decoder{bytes});
  return r;
}
void encode_pcb_user(const PcbUserRecord &r, std::uint8_t *bytes) {
  user_fields(r, Encoder{bytes});
}

bool no_user_logged_in(const PcbSysRecord &r) {
  std::uint8_t b[pcb_sys_size];
  encode_pcb_sys(r, b);
  return (b[23] == ' ' && b[24] == ' ') || (b[23] == '-' && b[24] == '1');
}

void reset_records() {
  std::uint8_t spaces[pcb_sys_size];
  std::memset(spaces, ' ', sizeof spaces);
  pcb_sys = decode_pcb_sys(spaces);
  pcb_sys.display_flag.set("-1");
  pcb_sys.connect_speed.set("Local");
  pcb_sys.port_speed.set("19200");
  pcb_user = PcbUserRecord{};
  pcb_dat = PcbDatConfig{};
}

// ---- PCBOARD.SYS ----

void read_pcboard_sys() {
  int h = dos_file::dos_open(startup::pcboard_sys_name.view(), 0);
  if (h < 0)
    startup::open_failed();
  std::uint8_t b[pcb_sys_size];
  encode_pcb_sys(pcb_sys, b); // a short file leaves the rest as it was
  dos_file::dos_read(h, b, int(pcb_sys_size));
  dos_file::dos_close(h);
  pcb_sys = decode_pcb_sys(b);

  // A caller without a name is no caller: only a local start runs as the sysop, so a
  // blank full name ends the door as an empty record number does.
  if (no_user_logged_in(pcb_sys) || pcb_sys.full_name.trimmed().empty())
    end_not_logged_in();
  startup::local_caller = pcb_sys.connect_speed[0] == 'L';
  startup::baud_text = pcb_sys.connect_speed.trimmed();
  startup::ansi_enabled = pcb_sys.graphics_mode == 'Y';
  startup::caller_first_name = pcb_sys.first_name.trimmed();
}

void write_pcboard_sys() {
  int h = dos_file::dos_open(startup::pcboard_sys_name.view(), 2);
  if (h < 0)
    return;
  std::uint8_t b[pcb_sys_size];
  encode_pcb_sys(pcb_sys, b);
  dos_file::dos_write(h, b, int(pcb_sys_size));
  dos_file::dos_close(h);
}

void release_pcboard_sys() {
  std::uint8_t b[pcb_sys_size];
  encode_pcb_sys(pcb_sys, b);
  std::memset(b + 9, ' ', pcb_sys_size - 9);
  pcb_sys = decode_pcb_sys(b);
  write_pcboard_sys();
}

// ---- PCBOARD.DAT ----

void read_pcboard_dat() {
  text_file::TextFile f;
  text_file::text_assign(f, util::join_path(startup::system_dir.view(), "PCBOARD.DAT"));
  void *buffer = dos_file::dos_alloc(dat_buffer_size);
  text_file::text_set_buffer(f, static_cast<unsigned char *>(buffer), dat_buffer_size);
  if (text_file::text_reset(f) != 0) {
    dos_file::dos_free(buffer);
    startup::open_failed();
  }
  std::string version = read_value(f, Reading::skip, 255);
  if (version != dat_version_line) {
    startup::bios_line("DOOR not tested with this version of PCBoard!");
    startup::bios_line("Expected: " + std::string(dat_version_line));
    wait_seconds(2);
  }
  std::size_t next = 0;
  for (int line = 2; line <= dat_last_line; ++line) {
    if (next < std::size(dat_lines) && dat_lines[next].line == line) {
      const DatLine &d = dat_lines[next++];
      d.store(read_value(f, d.reading, d.length));
    } else {
      read_value(f, Reading::skip, 255);
    }
  }
  text_file::text_close(f);
  dos_file::dos_free(buffer);
  if (pcb_dat.node_flag)
    pcb_dat.caller_log_path += pcb_dat.node_id.view();
  startup::strip_high_bit = pcb_sys.graphics_mode == '7';
}

std::string default_colour_entry() {
  ShortText<8> entry = pcb_dat.default_attribute_code + ";" + pcb_dat.default_colour_code.str();
  return entry.str();
}

// ---- The caller's USERS record ----

void read_user_record() {
  int h = dos_file::dos_open(pcb_dat.users_path.view(), 2);
  if (h < 0)
    startup::open_failed();
  dos_file::dos_seek_record(h, std::uint16_t(pcb_sys.user_record_number - 1), pcb_user_size, 0);
  std::uint8_t b[pcb_user_size];
  int n = dos_file::dos_read(h, b, int(pcb_user_size));
  dos_file::dos_close(h);
  if (n < int(pcb_user_size))
    startup::fatal_error_beep("Error reading USER record");
  pcb_user = decode_pcb_user(b);
  // The name comes from PCBOARD.SYS, which a local start never reads: it keeps "SYSOP".
  if (!startup::local_start)
    startup::caller_name = pcb_sys.full_name.trimmed();
}

void write_user_record() {
  PathText name = pcb_dat.users_path;
  int h = dos_file::dos_open(name.view(), 2);
  if (h < 0)
    return;
  dos_file::dos_seek_record(h, std::uint16_t(pcb_sys.user_record_number - 1), pcb_user_size, 0);
  std::uint8_t b[pcb_user_size];
  encode_pcb_user(pcb_user, b);
  dos_file::dos_write(h, b, int(pcb_user_size));
  dos_file::dos_close(h);
}

// ---- The caller log ----

std::string caller_log_record(std::string_view text) {
  std::string line(text.substr(0, 62));
  line.resize(62, ' ');
  return line + "\r\n";
}

void write_caller_log(std::string_view text_in, bool shown) {
  ShortText<128> text = text_in;
  if (shown) {
    if (!display::check_more())
      display::display_text(display::white_code().view());
    std::string_view rest = text.view().substr(text.size() < 6 ? text.size() : 6);
    display::display_line(rest.substr(0, 64));
  }
  if (flag_on(pcb_sys.printer_flag))
    print_text("    " + text.str() + "\r\n");

  dos_file::file_name_buffer = pcb_dat.caller_log_path;
  PathText path = pcb_dat.caller_log_path;
  if (path.size() < 3)
    return;
  // A missing log is made without emptying it: another node may have made it and
  // written its first line an instant before.
  int h = dos_file::file_exists(path.view()) ? dos_file::dos_open(path.view(), 2)
                                             : dos_file::dos_open_or_create(path.view());
  if (h < 0)
    return;
  // Every node of the board appends here: the lock covers finding the end and writing.
  locks::lock_exclusive(h);
  dos_file::seek_to_end_before_eof(h);
  std::string record = caller_log_record(text.view());
  dos_file::dos_write(h, record.data(), int(record.size()));
  dos_file::dos_close(h);
}

void log_line(std::string_view text, bool shown) {
  write_caller_log("      " + std::string(text), shown);
}

// ---- The printer ----

std::string printer_text(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\x1b') {
      out += text[i];
      continue;
    }
    if (i + 1 >= text.size())
      break;
    ++i;                // the character after ESC is never printed
    if (text[i] == '[') // the sequence ends with its first character from 'A' up
      while (++i < text.size() && static_cast<unsigned char>(text[i]) < 'A') {
      }
  }
  return out;
}

void print_text(std::string_view text) {
  int h = dos_file::dos_open("LPT" + pcb_dat.printer_port.str(), 1);
  if (h < 0)
    return;
  std::string out = printer_text(text);
  dos_file::dos_write(h, out.data(), int(out.size()));
  dos_file::dos_close(h);
}

} // namespace pcboard_files
