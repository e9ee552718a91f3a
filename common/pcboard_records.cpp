// Each record's fields are listed once with their offsets, and that one list decodes, encodes
// and describes the layout (numbers little-endian); colour codes keep only digits and ';'.
#include "common/pcboard_records.h"

#include "common/numbers.h"

#include <cstring>

namespace pcboard_records {

namespace {

// ---- The byte layouts: every field with its offset, in one list per record ----

template <class R, class V> void sys_fields(R &r, V &&v) {
  // R is deduced as const when encoding and non-const when decoding, so this one list serves both
  // directions. The visitor picks its overload from each member's type, which therefore fixes how
  // many bytes are copied. Changing a member's type or an offset changes reading, writing and the
  // reported layout together.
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

// Works as sys_fields does. The fields named unused are listed too, so decoding a record, changing
// one field and encoding it again puts their bytes back as they were.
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
  // Points at the start of a whole record. Nothing here checks a length, so the caller must supply
  // bytes up to the end of the last listed field.
  const std::uint8_t *b;
  template <std::size_t N> void operator()(std::size_t at, PcbText<N> &f) const {
    // Copies exactly N bytes, padding included; no terminator is looked for or added.
    std::memcpy(f.c.data(), b + at, N);
  }
  template <std::size_t N> void operator()(std::size_t at, unsigned char (&f)[N]) const {
    std::memcpy(f, b + at, N);
  }
  void operator()(std::size_t at, char &f) const { f = char(b[at]); }
  void operator()(std::size_t at, std::uint8_t &f) const { f = b[at]; }
  void operator()(std::size_t at, std::uint16_t &f) const {
    // The bytes widen to int before the shift, so the high one is not lost: 2C 01 gives 0x2C +
    // 0x100 = 300.
    f = std::uint16_t(b[at] | (b[at + 1] << 8));
  }
  void operator()(std::size_t at, std::int16_t &f) const {
    // Assembled unsigned first, then reinterpreted, so FF FF gives 65535 and then -1.
    f = std::int16_t(std::uint16_t(b[at] | (b[at + 1] << 8)));
  }
};

// Writes each field at its offset.
struct Encoder {
  // Only bytes covered by a listed field are written; anything else in the caller's buffer keeps
  // its old content.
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
    // The cast keeps the low byte and the next line stores the high one, the reverse of Decoder:
    // 300 becomes 2C 01.
    b[at] = std::uint8_t(f);
    b[at + 1] = std::uint8_t(f >> 8);
  }
  // The unsigned overload does the work, so negative numbers keep their two's complement bits: -1
  // is stored as FF FF.
  void operator()(std::size_t at, std::int16_t f) const { (*this)(at, std::uint16_t(f)); }
};

// Notes where each field lies (its size from its type).
struct SpanCollector {
  // Borrowed from the caller, because the collector itself is a temporary; spans are appended in
  // the order of the field list.
  std::vector<FieldSpan> *spans;
  template <std::size_t N> void operator()(std::size_t at, const PcbText<N> &) const {
    spans->push_back({at, N});
  }
  template <std::size_t N> void operator()(std::size_t at, const unsigned char (&)[N]) const {
    spans->push_back({at, N});
  }
  // Catches what the two overloads above do not match, which is the plain number fields. The
  // assertion stops the build if a wider type is added to a record.
  template <class T> void operator()(std::size_t at, const T &) const {
    static_assert(sizeof(T) <= 2, "a number field is one or two bytes");
    spans->push_back({at, sizeof(T)});
  }
};

// ---- PCBOARD.DAT: which line holds which value ----

bool flag_value(const std::string &v) {
  // Only the first character decides, and case matters: "-1" and "Y" are true, while "0", "N",
  // "y", a leading space and an empty line are false.
  return !v.empty() && (v[0] == '-' || v[0] == 'Y');
}

// The parameters of a colour sequence: digits and ';' only, so that nothing else in
// the line ever reaches the caller inside an escape sequence.
std::string colour_parameters(const std::string &v) {
  // Dropped characters leave no gap, so what remains closes up: "[1;33m" becomes "1;33", and a
  // text with neither digits nor ';' becomes empty.
  std::string out;
  for (char c : v)
    if ((c >= '0' && c <= '9') || c == ';')
      out += c;
  return out;
}

const DatLine line_table[] = {
    {2, DatReading::string, 254, [](PcbDatConfig &d, const std::string &v) { d.sysop_name = v; }},
    {5, DatReading::boolean, 0,
     [](PcbDatConfig &d, const std::string &v) { d.local_graphics = flag_value(v); }},
    {29, DatReading::string, 254, [](PcbDatConfig &d, const std::string &v) { d.users_path = v; }},
    {30, DatReading::string, 254,
     [](PcbDatConfig &d, const std::string &v) { d.caller_log_path = v; }},
    {47, DatReading::string, 254, [](PcbDatConfig &d, const std::string &v) { d.logoff_file = v; }},
    {52, DatReading::skip, 255, [](PcbDatConfig &d, const std::string &v) { d.comm_port = v; }},
    {56, DatReading::string, 254,
     [](PcbDatConfig &d, const std::string &v) { d.offhook_command = v; }},
    {61, DatReading::boolean, 0,
     [](PcbDatConfig &d, const std::string &v) { d.offhook_at_logoff = flag_value(v); }},
    {71, DatReading::boolean, 0,
     [](PcbDatConfig &d, const std::string &v) { d.eight_bit_input = flag_value(v); }},
    {78, DatReading::boolean, 0,
     [](PcbDatConfig &d, const std::string &v) { d.exit_to_dos = flag_value(v); }},
    {82, DatReading::boolean, 0,
     [](PcbDatConfig &d, const std::string &v) { d.allow_escape = flag_value(v); }},
    {89, DatReading::integer, 0,
     [](PcbDatConfig &d, const std::string &v) { d.keyboard_timeout = util::digits_int(v); }},
    {90, DatReading::boolean, 0,
     [](PcbDatConfig &d, const std::string &v) { d.node_flag = flag_value(v); }},
    {91, DatReading::string, 254, [](PcbDatConfig &d, const std::string &v) { d.node_id = v; }},
    {96, DatReading::raw, 4,
     [](PcbDatConfig &d, const std::string &v) { d.archive_extension = v; }},
    {97, DatReading::string, 254,
     [](PcbDatConfig &d, const std::string &v) { d.sysop_macros[0] = v; }},
    {98, DatReading::string, 254,
     [](PcbDatConfig &d, const std::string &v) { d.sysop_macros[1] = v; }},
    {99, DatReading::string, 254,
     [](PcbDatConfig &d, const std::string &v) { d.sysop_macros[2] = v; }},
    {100, DatReading::string, 254,
     [](PcbDatConfig &d, const std::string &v) { d.sysop_macros[3] = v; }},
    {101, DatReading::string, 254,
     [](PcbDatConfig &d, const std::string &v) { d.sysop_macros[4] = v; }},
    {102, DatReading::string, 254,
     [](PcbDatConfig &d, const std::string &v) { d.sysop_macros[5] = v; }},
    {103, DatReading::string, 254,
     [](PcbDatConfig &d, const std::string &v) { d.sysop_macros[6] = v; }},
    {104, DatReading::string, 254,
     [](PcbDatConfig &d, const std::string &v) { d.sysop_macros[7] = v; }},
    {105, DatReading::string, 254,
     [](PcbDatConfig &d, const std::string &v) { d.sysop_macros[8] = v; }},
    {106, DatReading::string, 254,
     [](PcbDatConfig &d, const std::string &v) { d.sysop_macros[9] = v; }},
    {108, DatReading::integer, 0,
     [](PcbDatConfig &d, const std::string &v) { d.conference_count = util::digits_int(v); }},
    {110, DatReading::string, 254,
     [](PcbDatConfig &d, const std::string &v) { d.default_colour_code = colour_parameters(v); }},
    {111, DatReading::string, 254,
     [](PcbDatConfig &d,
        const std::string &v) { d.default_attribute_code = colour_parameters(v); }},
    {112, DatReading::boolean, 0,
     [](PcbDatConfig &d, const std::string &v) { d.event_active = flag_value(v); }},
    {113, DatReading::skip, 7, [](PcbDatConfig &d, const std::string &v) { d.event_time = v; }},
    {114, DatReading::integer, 0,
     [](PcbDatConfig &d, const std::string &v) { d.event_margin = util::digits_int(v); }},
    {116, DatReading::boolean, 0,
     [](PcbDatConfig &d, const std::string &v) { d.event_no_shorten = flag_value(v); }},
    {119, DatReading::string, 254,
     [](PcbDatConfig &d, const std::string &v) { d.printer_port = v; }},
};

} // namespace

// ---- Byte codings ----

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

// Tests the encoded bytes at 23 and 24, where user_record_number lies, so the result follows the
// stored form: two spaces or the characters "-1" mean nobody. A record from blank_pcb_sys passes
// through its two spaces.
bool no_user_logged_in(const PcbSysRecord &r) {
  std::uint8_t b[pcb_sys_size];
  encode_pcb_sys(r, b);
  return (b[23] == ' ' && b[24] == ' ') || (b[23] == '-' && b[24] == '1');
}

PcbSysRecord blank_pcb_sys() {
  // Decoding a buffer of spaces blanks every listed field at once, number fields included: a
  // 16-bit one would hold 0x2020, which is 8224 and not 0.
  std::uint8_t spaces[pcb_sys_size];
  std::memset(spaces, ' ', sizeof spaces);
  PcbSysRecord r = decode_pcb_sys(spaces);
  // These are set after the decode, which would otherwise overwrite them. The texts fit the room
  // their offsets leave: two bytes from 0, five from 18 and five from 13.
  r.display_flag.set("-1");
  r.connect_speed.set("Local");
  r.port_speed.set("19200");
  return r;
}

std::vector<FieldSpan> pcb_sys_layout() {
  std::vector<FieldSpan> spans;
  // Needed only for its members' types; the collector never looks at the values.
  const PcbSysRecord r;
  sys_fields(r, SpanCollector{&spans});
  return spans;
}

std::vector<FieldSpan> pcb_user_layout() {
  std::vector<FieldSpan> spans;
  const PcbUserRecord r;
  user_fields(r, SpanCollector{&spans});
  return spans;
}

// ---- PCBOARD.DAT ----

std::span<const DatLine> dat_lines() {
  // The view refers to a static table, so it stays valid while the program runs and the caller
  // frees nothing.
  return line_table;
}

bool dat_comment_line(std::string_view line) {
  // The '#' must be the very first character; an empty line, or one with a space before the '#',
  // is not a comment.
  return !line.empty() && line[0] == '#';
}

std::string dat_value(DatReading reading, std::size_t length, std::string_view line) {
  // Each cut takes at most the given number of characters, so a shorter line comes back whole and
  // an empty one stays empty.
  switch (reading) {
  case DatReading::skip:
  case DatReading::raw:
    return std::string(line.substr(0, length));
  case DatReading::string:
    // The limit is fixed here and the length argument is ignored; the table's string entries carry
    // the same 254.
    return std::string(line.substr(0, 254));
  case DatReading::integer:
    // Nine digits give at most 999999999, which fits 32 bits. The table's integer entries then
    // keep the low 16 bits through digits_int, so "40000" is stored as -25536.
    return std::string(line.substr(0, 9));
  case DatReading::boolean:
    // Leaves the switch to return the whole line, of which flag_value reads just the first
    // character.
    break;
  }
  return std::string(line);
}

// Only the fourth character matters: "COM1" gives 0 and "COM2:" gives 1. A shorter text, or an 'E'
// there as in "NONE", gives -1.
int com_port_index_of(std::string_view v) {
  if (v.size() < 4 || v[3] == 'E')
    return -1;
  // The character is not checked to be a digit, so the result can lie outside the port numbers:
  // "COM0" also gives -1, and a space there gives 32 - 49 = -17.
  return int(static_cast<unsigned char>(v[3])) - '1';
}

} // namespace pcboard_records
