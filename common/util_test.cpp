// Tests of the support utilities: paths, the door's number rule, texts, dates and
// delays on the fake clock, MBF doubles, bit maps and replace_all.
#include "common/util.h"

#include "platform/clock/clock.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Checks the util functions by calling them with fixed input and comparing exact results or narrow
// bounds. The tests that depend on time install a FakeClock with pc_clock::set_clock before the
// util calls and put nullptr back at the end, because the installed clock outlives the test body.
// The before-wait hook and the environment variable are shared in the same way, so the tests that
// set them also clear them.
TEST(Util, JoinPathAndConcatName) {
  EXPECT_EQ(util::join_path("C:\\PCB\\", "X"), "C:\\PCB\\X");
  EXPECT_EQ(util::join_path("C:\\PCB", "X"), "C:\\PCB\\X");
  EXPECT_EQ(util::join_path("", "X"), "\\X");
  EXPECT_EQ(util::join_path("/srv/bbs/", "X"), "/srv/bbs/X");
  // Host paths are kept whole far beyond DOS's 45 characters, up to the longest text.
  EXPECT_EQ(util::join_path(std::string(50, 'd'), "NAME"), std::string(50, 'd') + "\\NAME");
  // 250 characters and the separator leave room for 4 of the 255, so LONGNAME is cut to LONG.
  EXPECT_EQ(util::join_path(std::string(250, 'd'), "LONGNAME"), std::string(250, 'd') + "\\LONG");
  EXPECT_EQ(util::concat_name("C:\\W\\", "CAR1", ".ZIP"), "C:\\W\\CAR1.ZIP");
  // The parts add up to 254 + 2 + 2 = 258 characters, so the last three are cut.
  EXPECT_EQ(util::concat_name(std::string(254, 'd'), "AB", ".C").size(), 255u);
}

TEST(Util, DigitsValueKeepsOnlyTheDigits) {
  struct Case {
    const char *text;
    std::int32_t value;
    // The low 16 bits of value read as signed: 65537 - 65536 = 1, and 40000 - 65536 = -25536.
    std::int16_t low;
  } cases[] = {
      {"-1", 1, 1},
      {"12:30", 1230, 1230},
      {"no digits", 0, 0},
      {"", 0, 0},
      {"1,000", 1000, 1000},
      {"65537", 65537, 1},
      {"40000", 40000, -25536},
      {"4294967297", 1, 1}, // beyond 32 bits: kept modulo 2^32, the low 16 bits still right
  };
  for (const Case &c : cases) {
    EXPECT_EQ(util::digits_value(c.text), c.value) << c.text;
    EXPECT_EQ(util::digits_int(c.text), c.low) << c.text;
  }
  EXPECT_EQ(util::digits_value(std::string(128, 'x') + "5"), 0); // only 128 characters count
}

TEST(Util, Texts) {
  EXPECT_EQ(util::int_text(-42), "-42");
  EXPECT_EQ(util::long_text(1500000), "1500000");
  EXPECT_EQ(util::hex_word(0x0AF3), "0AF3");
  EXPECT_EQ(util::two_digits(7), "07");
  EXPECT_EQ(util::two_digits(1994), "94");
  EXPECT_EQ(util::trim_right("name  \t\r\n"), "name");
  EXPECT_EQ(util::trim_right(" lead"), " lead");
  // The byte 0x84 lies outside a-z and must come through unchanged. The blank after it ends the
  // hex escape, which would otherwise take in the 1.
  std::string s = "mIxEd \x84 1";
  util::upper_case(s);
  EXPECT_EQ(s, "MIXED \x84 1");
}

TEST(Util, DatesAndTimesComeFromTheClock) {
  // The last time field is in hundredths of a second, so 37 shows up as 370 in ms_of_day.
  pc_clock::FakeClock fake({2003, 2, 5}, {7, 4, 9, 37});
  pc_clock::set_clock(&fake);
  EXPECT_EQ(util::date_text(), "02-05-03");
  EXPECT_EQ(util::date_yymmdd(), "030205");
  EXPECT_EQ(util::time_text(), "07:04");
  EXPECT_EQ(util::minute_of_day(), 7 * 60 + 4);
  EXPECT_EQ(util::second_of_day(), (7 * 60 + 4) * 60 + 9);
  EXPECT_EQ(util::ms_of_day(), ((7 * 60 + 4) * 60 + 9) * 1000 + 370);
  // The same fake stays installed, so a new date and time reach util without another set_clock.
  fake.set({1994, 12, 31}, {23, 59, 0, 0});
  EXPECT_EQ(util::date_text(), "12-31-94");
  pc_clock::set_clock(nullptr);
}

TEST(Util, DelayWaitsInSlicesAndEndsAtMidnight) {
  pc_clock::FakeClock fake({1994, 6, 15}, {12, 0, 0, 0});
  pc_clock::set_clock(&fake);
  util::delay_ms(2000);
  EXPECT_GE(fake.waited_ms, 2000);
  // delay_ms returns after the first slice that ends strictly past start + 2000, so it overshoots
  // by about one 10 ms slice; the bound leaves room for two.
  EXPECT_LE(fake.waited_ms, 2020);
  EXPECT_GT(fake.wait_calls, 1); // time slices, not one long sleep
  EXPECT_EQ(util::multitasker, 2);

  // This is 100 ms before midnight. The computed end, 86399900 + 5000, lies beyond the last
  // millisecond of the day, so just the now < start check can end the loop.
  fake.set({1994, 6, 15}, {23, 59, 59, 90});
  fake.waited_ms = 0;
  util::delay_ms(5000);
  EXPECT_LE(fake.waited_ms, 200); // the time of day wrapped: the wait ends
  pc_clock::set_clock(nullptr);
}

// The hook runs before each slice's sleep: the first call comes before any time passes.
TEST(Util, DelayAndTimeSliceRunTheBeforeWaitHookFirst) {
  // These are static because the hook is a plain function pointer: its lambda can't capture locals
  // but can use statics.
  static pc_clock::FakeClock fake({1994, 6, 15}, {12, 0, 0, 0});
  static std::int64_t first_seen_ms;
  static int calls;
  // -1 can't be a waited time, so a 0 found later proves that the hook ran before the first sleep.
  first_seen_ms = -1;
  calls = 0;
  pc_clock::set_clock(&fake);
  fake.waited_ms = 0;
  util::set_before_wait([] {
    if (calls++ == 0)
      first_seen_ms = fake.waited_ms;
  });
  util::delay_ms(100);
  EXPECT_EQ(first_seen_ms, 0);
  // 100 ms in 10 ms slices takes at least ten sleeps, each with one hook call.
  EXPECT_GE(calls, 10);
  calls = 0;
  util::give_time_slice();
  EXPECT_EQ(calls, 1);
  // Removes the hook, so the count must stay at 1 here and later tests don't run it.
  util::set_before_wait(nullptr);
  util::give_time_slice();
  EXPECT_EQ(calls, 1);
  pc_clock::set_clock(nullptr);
}

TEST(Util, EnvIsOn) {
  setenv("ZELDEBUG", "on", 1);
  EXPECT_TRUE(util::env_is_on("ZELDEBUG"));
  setenv("ZELDEBUG", "ONE", 1);
  EXPECT_FALSE(util::env_is_on("ZELDEBUG"));
  unsetenv("ZELDEBUG");
  EXPECT_FALSE(util::env_is_on("ZELDEBUG"));
}

// The value is a fraction from 0.5 up to 1, times 2^(byte 7 - 128); the top bit of byte 6 is the
// sign, and a 1 bit is implied in its place. For 1500000, byte 6 becomes 0xB7 and 0xB71B00 is
// 12000000; the exponent 0x95 gives 2^21, so 12000000 / 2^24 * 2^21 = 1500000.
TEST(Util, MbfDoublesAreReadAndTruncated) {
  struct Case {
    unsigned char bytes[8];
    std::int32_t value;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0, 0x00, 0x81}, 1},
      {{0, 0, 0, 0, 0, 0, 0x00, 0x80}, 0}, // 0.5
      {{0, 0, 0, 0, 0, 0, 0x80, 0x82}, -2},
      {{0, 0, 0, 0, 0x00, 0x1B, 0x37, 0x95}, 1500000},
      {{0, 0, 0, 0, 0, 0, 0, 0}, 0},
      {{0, 0, 0, 0, 0, 0, 0x30, 0x82}, 2},       // 2.75
      {{0, 0, 0, 0, 0, 0, 0xB0, 0x82}, -2},      // -2.75: towards zero
      {{0xFF, 0xFF, 0, 0, 0, 0, 0x00, 0x81}, 1}, // bytes 0 and 1 take no part
  };
  for (const Case &c : cases)
    EXPECT_EQ(util::mbf_double_to_real(c.bytes), c.value) << c.value;
  const unsigned char half[8] = {0, 0, 0, 0, 0, 0, 0x00, 0x80};
  EXPECT_DOUBLE_EQ(util::mbf_double_value(half), 0.5);
  // Exponent 0xFF gives 0.5 * 2^127, far beyond 32 bits, so the result is clamped to the largest
  // value.
  const unsigned char huge[8] = {0, 0, 0, 0, 0, 0, 0x00, 0xFF};
  EXPECT_EQ(util::mbf_double_to_real(huge), 2147483647);
}

TEST(Util, MbfDoublesWrittenReadBack) {
  for (double v : {1.0, 0.5, -2.0, 1500000.0, 0.0, 2.75, -2.75, 123456.789, 1e-30}) {
    unsigned char b[8];
    util::real_to_mbf_double(v, b);
    // The tolerance is relative because the mantissa kept in bytes 2 to 6 has 40 bits, about 12
    // decimal digits. For 0.0 it is zero, so that value must come back exactly.
    EXPECT_NEAR(util::mbf_double_value(b), v, std::abs(v) * 1e-11) << v;
  }
  unsigned char one[8];
  util::real_to_mbf_double(1.0, one);
  const unsigned char expected[8] = {0, 0, 0, 0, 0, 0, 0, 0x81};
  // Building the strings from two pointers compares all eight bytes, zero bytes included.
  EXPECT_EQ(std::string(one, one + 8), std::string(expected, expected + 8));
}

TEST(Util, BitMaps) {
  unsigned char map[5] = {};
  util::bit_set(map, 0);
  util::bit_set(map, 9);
  util::bit_set(map, 39);
  util::bit_set(map, 40); // outside the map: nothing
  util::bit_set(map, -1);
  EXPECT_EQ(map[0], 0x01);
  // Bit 9 is bit 1 of byte 1, hence 0x02; bit 39 is bit 7 of byte 4, hence 0x80.
  EXPECT_EQ(map[1], 0x02);
  EXPECT_EQ(map[4], 0x80);
  EXPECT_TRUE(util::bit_test(map, 9));
  EXPECT_FALSE(util::bit_test(map, 8));
  EXPECT_FALSE(util::bit_test(map, 40));
}

TEST(Util, ReplaceAll) {
  std::string line = "Hello $FIRST$, bye $FIRST$";
  util::replace_all(line, "$FIRST$", "JOHN");
  EXPECT_EQ(line, "Hello JOHN, bye JOHN");
  std::string self = "[$A$]";
  util::replace_all(self, "$A$", "x$A$"); // its own pattern: replaced again, 10 times at most
  EXPECT_EQ(self, "[xxxxxxxxxx$A$]");
  std::string many(12, '#');
  util::replace_all(many, "#", "-");
  // Twelve matches but ten replacements at most, so the last two stay.
  EXPECT_EQ(many, "----------##");
  std::string longer(250, 'a');
  longer += "$X$";
  util::replace_all(longer, "$X$", "0123456789");
  // 250 + 10 characters would make 260; the line is cut to 255.
  EXPECT_EQ(longer.size(), 255u);
  std::string same = "abc";
  util::replace_all(same, "", "z");
  // An empty pattern changes nothing.
  EXPECT_EQ(same, "abc");
}

} // namespace
