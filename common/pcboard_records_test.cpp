// Tests of the PCBoard record layouts: every byte carried through, the named fields at
// their offsets, each field list covering its record without gap or overlap.
#include "common/pcboard_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace pcboard_records;

// The spans, sorted by offset, follow one another from 0 to the record's size.
void expect_covers(std::vector<FieldSpan> spans, std::size_t record_size) {
  // The spans were taken by value, so sorting leaves the caller's list alone and the check does
  // not depend on the order of the field list.
  std::sort(spans.begin(), spans.end(),
            [](const FieldSpan &a, const FieldSpan &b) { return a.offset < b.offset; });
  // The first offset not yet covered. For two fields at 0 and 2 of two bytes each it goes 0, 2, 4.
  std::size_t next = 0;
  for (const FieldSpan &s : spans) {
    EXPECT_EQ(next, s.offset) << (s.offset > next ? "a gap before " : "an overlap at ") << s.offset;
    EXPECT_GT(s.size, 0u) << "an empty field at " << s.offset;
    // Continues from the field's own end even after a mismatch, so one wrong offset does not make
    // every later field fail.
    next = s.offset + s.size;
  }
  // Catches fields missing at the end, which the loop cannot see.
  EXPECT_EQ(record_size, next);
}

TEST(PcboardRecords, FieldListsCoverTheirRecordsContiguously) {
  expect_covers(pcb_sys_layout(), pcb_sys_size);
  expect_covers(pcb_user_layout(), pcb_user_size);
}

// ---- Layouts ----

TEST(PcboardRecords, RecordsCarryEveryByteThrough) {
  std::uint8_t sys[pcb_sys_size], user[pcb_user_size], out_sys[pcb_sys_size],
      out_user[pcb_user_size];
  // Both multipliers are odd, so neighbouring bytes differ and no value repeats within 256 bytes.
  // A swapped or shifted field therefore shows, and values above 127 exercise the signed fields.
  for (std::size_t i = 0; i < pcb_sys_size; ++i)
    sys[i] = std::uint8_t(i * 7 + 3);
  for (std::size_t i = 0; i < pcb_user_size; ++i)
    user[i] = std::uint8_t(i * 13 + 1);
  encode_pcb_sys(decode_pcb_sys(sys), out_sys);
  encode_pcb_user(decode_pcb_user(user), out_user);
  // Compares the raw buffers, so the unused fields are covered as well as the named ones.
  EXPECT_EQ(0, std::memcmp(sys, out_sys, pcb_sys_size));
  EXPECT_EQ(0, std::memcmp(user, out_user, pcb_user_size));
}

TEST(PcboardRecords, NamedFieldsSitAtTheirOffsets) {
  std::uint8_t b[pcb_sys_size];
  // Fields not set below stay spaces, which is why printer_flag must read as false.
  std::memset(b, ' ', sizeof b);
  std::memcpy(b + 0, "-1", 2);
  b[8] = 'N';
  b[11] = '7';
  std::memcpy(b + 18, "2400 ", 5);
  // Low byte first: 2 + 1 x 256 = 258.
  b[23] = 2, b[24] = 1; // record 258
  std::memcpy(b + 25, "JOHN", 4);
  b[52] = 0xE8, b[53] = 0x03; // 1000
  b[61] = 0xFF, b[62] = 0xFF; // -1
  b[65] = 4;
  b[78] = 10, b[79] = 0;
  std::memcpy(b + 84, "JOHN Q PUBLIC", 13);
  // 0xFFFE as a signed 16-bit number is -2.
  b[109] = 0xFE, b[110] = 0xFF;
  PcbSysRecord r = decode_pcb_sys(b);
  EXPECT_TRUE(flag_on(r.display_flag));
  EXPECT_FALSE(flag_on(r.printer_flag));
  EXPECT_EQ('N', r.sysop_flag);
  EXPECT_EQ('7', r.graphics_mode);
  EXPECT_EQ("2400", r.connect_speed.trimmed());
  EXPECT_EQ(258, r.user_record_number);
  EXPECT_EQ("JOHN", r.first_name.trimmed());
  EXPECT_EQ(1000, r.logon_minute);
  EXPECT_EQ(-1, r.time_allowed);
  EXPECT_EQ(4, r.conference);
  EXPECT_EQ(10, r.credit_minutes);
  EXPECT_EQ("JOHN Q PUBLIC", r.full_name.trimmed());
  EXPECT_EQ(-2, r.minutes_remaining);

  // This record starts as zero bytes instead of spaces; trimmed() drops those too, since it cuts
  // every trailing code up to 32.
  std::uint8_t u[pcb_user_size] = {};
  std::memcpy(u + 25, "AKRON", 5);
  std::memcpy(u + 87, "941231", 6);
  u[107] = 20;
  u[110] = 23;
  u[183] = 0x2C, u[184] = 0x01; // 300
  // Bits 0 and 2 of the first byte: conferences 0 and 2.
  u[193] = 0x05;
  // 215 is 208 + 7, the last byte of the field, so this also checks where the field ends.
  u[215] = 0x81; // MBF exponent byte of download_bytes
  u[394] = 7;
  PcbUserRecord ur = decode_pcb_user(u);
  EXPECT_EQ("AKRON", ur.city.trimmed());
  EXPECT_EQ("941231", ur.last_date_on.trimmed());
  EXPECT_EQ(20, ur.security_level);
  EXPECT_EQ(23, ur.page_length);
  EXPECT_EQ(300, ur.minutes_used_today);
  EXPECT_EQ(0x05, ur.conference_flags[0]);
  EXPECT_EQ(0x81, ur.download_bytes[7]);
  EXPECT_EQ(7, ur.scratch_number);
}

TEST(PcboardRecords, NoUserLoggedInOnlyForSpacesOrMinusOne) {
  PcbSysRecord r = blank_pcb_sys();
  struct Case {
    // The bytes at offsets 23 and 24. The row with a space and '1' mixes the two accepted texts
    // and must not count as either.
    std::uint8_t lo, hi;
    bool none;
  } cases[] = {{' ', ' ', true}, {'-', '1', true}, {1, 0, false}, {' ', '1', false}};
  for (const Case &c : cases) {
    std::uint8_t b[pcb_sys_size];
    // Encoded afresh for each case, so only the two bytes under test differ from a blank record.
    encode_pcb_sys(r, b);
    b[23] = c.lo, b[24] = c.hi;
    EXPECT_EQ(c.none, no_user_logged_in(decode_pcb_sys(b))) << int(c.lo) << "," << int(c.hi);
  }
}

// ---- PCBOARD.DAT ----

TEST(PcboardRecords, DatLinesRiseAndStayInTheFile) {
  // Starting at 1 keeps the version line out of the table, and the strict comparison below also
  // rejects a line listed twice.
  int last = 1; // the version line
  for (const DatLine &d : dat_lines()) {
    EXPECT_GT(d.line, last);
    EXPECT_LE(d.line, dat_last_line);
    last = d.line;
  }
}

TEST(PcboardRecords, PortIndexFromTheCommunicationsLine) {
  struct Case {
    const char *text;
    int index;
  } cases[] = {{"COM1", 0}, {"COM2", 1}, {"NONE", -1}, {"COM", -1}, {"", -1}};
  for (const Case &c : cases)
    EXPECT_EQ(c.index, com_port_index_of(c.text)) << c.text;
}

} // namespace
