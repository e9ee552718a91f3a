// The PCBoard record layouts: PCBOARD.SYS (128 bytes) and the 400-byte USERS record with
// their byte codings, and which line of PCBOARD.DAT holds which value. No state, no I/O.
#pragma once

#include "common/short_text.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pcboard_records {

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

// ---- The byte codings: one routine each way, from one field list per record ----
PcbSysRecord decode_pcb_sys(const std::uint8_t *bytes);            // 128 bytes
void encode_pcb_sys(const PcbSysRecord &r, std::uint8_t *bytes);   // 128 bytes
PcbUserRecord decode_pcb_user(const std::uint8_t *bytes);          // 400 bytes
void encode_pcb_user(const PcbUserRecord &r, std::uint8_t *bytes); // 400 bytes

// True when the record-number bytes say nobody is logged in ("  " or "-1").
bool no_user_logged_in(const PcbSysRecord &r);

// PCBOARD.SYS as a program start holds it: all spaces, display "-1", connect speed
// "Local" and port speed "19200".
PcbSysRecord blank_pcb_sys();

// Where each field of a record lies, in the order of its field list.
struct FieldSpan {
  std::size_t offset;
  std::size_t size;
};
std::vector<FieldSpan> pcb_sys_layout();
std::vector<FieldSpan> pcb_user_layout();

// ---- PCBOARD.DAT ----

// The values of PCBOARD.DAT the runtime uses. Past the end of a short file a line
// reads as an empty one: a string is empty, a number 0 and a flag false. The two
// colour codes keep only the digits and ';' of their lines.
struct PcbDatConfig {
  ShortText<254> sysop_name;                   // line 2
  bool local_graphics = false;                 // 5
  ShortText<254> users_path;                   // 29
  ShortText<254> caller_log_path;              // 30, with node_id appended on a network node
  ShortText<254> logoff_file;                  // 47
  ShortText<255> comm_port;                    // 52: "COM1", "COM2", ... or "NONE"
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

// The version line PCBOARD.DAT must start with.
inline constexpr std::string_view dat_version_line = "*** PCBoard Version 14.0 data file ***";

// How a line's value is read: skip passes over comment lines ('#' first) before the
// value and keeps `length` characters; string keeps 254, integer 9, raw `length`,
// boolean the whole line.
enum class DatReading { skip, string, integer, boolean, raw };

// One used line of PCBOARD.DAT: its number (the version line is 1), how it is read
// and where its value goes.
struct DatLine {
  int line;
  DatReading reading;
  std::size_t length; // characters kept (skip and raw)
  void (*store)(PcbDatConfig &dat, const std::string &value);
};
// The used lines in rising order; every other line up to dat_last_line is read as a
// skip line and passed over.
std::span<const DatLine> dat_lines();
inline constexpr int dat_last_line = 120;

// A skip line that starts with '#' is a comment: the value is on a later line.
bool dat_comment_line(std::string_view line);
// The value a line holds, read the way `reading` says (comment lines already passed).
std::string dat_value(DatReading reading, std::size_t length, std::string_view line);

// The port index the communications line names: the fourth character of "COMn" (0 for
// COM1), or -1 for "NONE" and a line too short to name one.
int com_port_index_of(std::string_view comm_port);

} // namespace pcboard_records
