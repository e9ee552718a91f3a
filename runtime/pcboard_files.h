// PCBoard's files as the door sees them: PCBOARD.SYS (128 bytes), the caller's
// 400-byte USERS record, PCBOARD.DAT, the caller log and the printer copy.
#pragma once

#include "common/short_text.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pcboard_files {

// A fixed-width text field of a PCBoard record: padded on the right with spaces,
// not terminated. Every byte is carried through as read.
template <std::size_t N> struct PcbText {
  std::array<char, N> c{};

  char operator[](std::size_t i) const { return c[i]; }
  char &operator[](std::size_t i) { return c[i]; }
  std::string_view view() const { return std::string_view(c.data(), N); }
  // The field without its trailing characters of code 32 or less.
  std::string trimmed() const {
    std::size_t n = N;
    while (n > 0 && static_cast<unsigned char>(c[n - 1]) <= 32)
      --n;
    return std::string(c.data(), n);
  }
  // Stores text cut to N characters and padded with spaces.
  void set(std::string_view text) {
    for (std::size_t i = 0; i < N; ++i)
      c[i] = i < text.size() ? text[i] : ' ';
  }
};

// A two-byte flag: "-1" is true, " 0" false; only the first character is looked at.
using PcbFlag = PcbText<2>;
inline bool flag_on(const PcbFlag &f) {
  return f[0] == '-';
}
inline void set_flag(PcbFlag &f, bool on) {
  f.set(on ? "-1" : " 0");
}

// PCBOARD.SYS. Fields named unused_N are carried through unchanged.
struct PcbSysRecord {
  PcbFlag display_flag;                 // 0
  PcbFlag printer_flag;                 // 2
  PcbFlag page_bell_flag;               // 4
  PcbFlag caller_alarm_flag;            // 6
  char sysop_flag = ' ';                // 8: ' ', 'N' or 'X'
  PcbText<2> unused_9;                  // 9
  char graphics_mode = ' ';             // 11: 'Y', 'N' or '7'
  char unused_12 = ' ';                 // 12
  PcbText<5> port_speed;                // 13
  PcbText<5> connect_speed;             // 18: "Local" for a caller at the keyboard
  std::uint16_t user_record_number = 0; // 23: the texts "  " and "-1" mean no user
  PcbText<15> first_name;               // 25
  PcbText<12> password;                 // 40
  std::int16_t logon_minute = 0;        // 52
  std::int16_t minute_adjustment = 0;   // 54
  PcbText<5> logon_time;                // 56: HH:MM
  std::int16_t time_allowed = 0;        // 61
  std::uint16_t unused_63 = 0;          // 63
  std::uint8_t conference = 0;          // 65
  unsigned char unused_66[5] = {};
  unsigned char unused_71[5] = {};
  std::int16_t conference_add_time = 0; // 76
  std::int16_t credit_minutes = 0;      // 78
  PcbText<4> unused_80;                 // 80
  PcbText<25> full_name;                // 84
  std::int16_t minutes_remaining = 0;   // 109
  char unused_111 = ' ';                // 111
  PcbText<5> event_time_text;           // 112
  PcbText<2> unused_117;                // 117
  PcbText<2> unused_119;                // 119
  unsigned char unused_121[4] = {};
  char com_port_char = ' '; // 125
  unsigned char unused_126[2] = {};
};
inline constexpr std::size_t pcb_sys_size = 128;

// One record of the USERS file.
struct PcbUserRecord {
  PcbText<25> user_name;   // 0
  PcbText<24> city;        // 25
  PcbText<12> password;    // 49: never shown
  PcbText<13> data_phone;  // 61
  PcbText<13> home_phone;  // 74
  PcbText<6> last_date_on; // 87: YYMMDD
  PcbText<5> last_time_on; // 93: HH:MM
  char unused_98 = 0;      // 98
  char unused_99 = 0;      // 99
  std::uint8_t unused_100 = 0;
  PcbText<6> unused_101;           // 101
  std::uint8_t security_level = 0; // 107
  std::uint16_t times_on = 0;      // 108
  std::uint8_t page_length = 0;    // 110
  std::uint16_t uploads = 0;       // 111
  std::uint16_t downloads = 0;     // 113
  unsigned char unused_115[8] = {};
  PcbText<30> comment_1;               // 123
  PcbText<30> comment_2;               // 153
  std::int16_t minutes_used_today = 0; // 183
  PcbText<6> expiration_date;          // 185
  std::uint8_t unused_191 = 0;
  std::uint8_t last_conference = 0;       // 192
  unsigned char conference_flags[5] = {}; // 193: conference k = bit k%8 of byte k/8
  unsigned char unused_198[5] = {};
  unsigned char unused_203[5] = {};
  unsigned char download_bytes[8] = {}; // 208: MBF double
  unsigned char upload_bytes[8] = {};   // 216: MBF double
  char unused_224 = 0;
  unsigned char unused_225[160] = {}; // 40 values of 4 bytes
  unsigned char unused_385[9] = {};
  std::uint8_t scratch_number = 0; // 394
  unsigned char unused_395[5] = {};
};
inline constexpr std::size_t pcb_user_size = 400;

// The values of PCBOARD.DAT the runtime uses. Past the end of a short file a line
// reads as an empty one: a string is empty, a number 0 and a flag false. The two
// colour codes keep only the digits and ';' of their lines.
struct PcbDatConfig {
  ShortText<254> sysop_name;                   // line 2
  bool local_graphics = false;                 // 5
  ShortText<254> users_path;                   // 29
  ShortText<254> caller_log_path;              // 30, with node_id appended on a network node
  ShortText<254> logoff_file;                  // 47
  ShortText<254> offhook_command;              // 56
  bool offhook_at_logoff = false;              // 61
  bool eight_bit_input = false;                // 71
  bool exit_to_dos = false;                    // 78
  bool allow_escape = false;                   // 82
  std::int16_t keyboard_timeout = 0;           // 89: minutes
  bool node_flag = false;                      // 90
  ShortText<254> node_id;                      // 91
  ShortText<4> archive_extension = ".ARC";     // 96
  std::array<ShortText<254>, 10> sysop_macros; // 97-106: Shift-F1..F10
  std::int16_t conference_count = 0;           // 108
  ShortText<254> default_colour_code;          // 110
  ShortText<254> default_attribute_code;       // 111
  bool event_active = false;                   // 112
  ShortText<7> event_time;                     // 113: HH:MM
  std::int16_t event_margin = 0;               // 114
  bool event_no_shorten = false;               // 116
  ShortText<254> printer_port;                 // 119: the printer is "LPT" + this
};

extern PcbSysRecord pcb_sys;
extern PcbUserRecord pcb_user;
extern PcbDatConfig pcb_dat;

// The version line PCBOARD.DAT must start with.
inline constexpr std::string_view dat_version_line = "*** PCBoard Version 14.0 data file ***";

// ---- The byte formats: one routine each way ----
PcbSysRecord decode_pcb_sys(const std::uint8_t *bytes);            // 128 bytes
void encode_pcb_sys(const PcbSysRecord &r, std::uint8_t *bytes);   // 128 bytes
PcbUserRecord decode_pcb_user(const std::uint8_t *bytes);          // 400 bytes
void encode_pcb_user(const PcbUserRecord &r, std::uint8_t *bytes); // 400 bytes

// True when the record-number bytes say nobody is logged in ("  " or "-1").
bool no_user_logged_in(const PcbSysRecord &r);

// Program start: pcb_sys all spaces with display "-1", connect speed "Local" and
// port speed "19200"; pcb_user zeroed; pcb_dat empty (caller log not configured).
void reset_records();

// ---- Reading and writing at start and exit ----
void read_pcboard_sys();    // may end the program (no one or no name: exit 0; missing: 99)
void read_pcboard_dat();    // missing: open_failed
void read_user_record();    // sets caller_name (not on a local start); short: fatal
void write_user_record();   // silent when the file cannot be opened
void write_pcboard_sys();   // never creates the file; silent when it cannot be opened
void release_pcboard_sys(); // bytes 9-127 blanked, then written

// The entry 0 of the colour table that PCBOARD.DAT gives: attribute ";" colour,
// cut to 8 characters (for example "0;37").
std::string default_colour_entry();

// ---- The caller log and the printer ----
// Appends one 64-byte line (text cut or padded to 62, CR LF) to the caller log,
// over a Ctrl-Z end mark, holding the shared-file lock; shown: also to the caller
// (from the 7th character on). Copies to the printer when printer_flag is on.
void write_caller_log(std::string_view text, bool shown);
// write_caller_log with six spaces in front of the text.
void log_line(std::string_view text, bool shown);
// The 64 bytes of one caller-log line.
std::string caller_log_record(std::string_view text);

// Copies text to the printer "LPT" + printer_port without its ANSI sequences;
// nothing when the printer cannot be opened.
void print_text(std::string_view text);
// The text as the printer gets it (ANSI sequences left out).
std::string printer_text(std::string_view text);

} // namespace pcboard_files
