// Tests of the MBF doubles: read, truncated towards zero and clamped, and written
// back.
#include "common/mbf.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace {

// Every row goes through mbf_double_to_real, so it checks decoding and truncation together. The
// value is 0.5 plus the fraction bits, times 2^(byte 7 - 128): 0x81 with a zero mantissa is 0.5 x
// 2 = 1, and 0x80 in byte 6 is the sign.
TEST(Mbf, MbfDoublesAreReadAndTruncated) {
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
  // 0.5 x 2^127 is far beyond 32 bits, so the result must clamp.
  const unsigned char huge[8] = {0, 0, 0, 0, 0, 0, 0x00, 0xFF};
  EXPECT_EQ(util::mbf_double_to_real(huge), 2147483647);
}

TEST(Mbf, MbfDoublesWrittenReadBack) {
  // The reader ignores bytes 0 and 1, so the round trip is compared with a relative tolerance. For
  // 0.0 that tolerance is 0, so zero must come back exactly.
  for (double v : {1.0, 0.5, -2.0, 1500000.0, 0.0, 2.75, -2.75, 123456.789, 1e-30}) {
    unsigned char b[8];
    util::real_to_mbf_double(v, b);
    EXPECT_NEAR(util::mbf_double_value(b), v, std::abs(v) * 1e-11) << v;
  }
  unsigned char one[8];
  util::real_to_mbf_double(1.0, one);
  const unsigned char expected[8] = {0, 0, 0, 0, 0, 0, 0, 0x81};
  EXPECT_EQ(std::string(one, one + 8), std::string(expected, expected + 8));
}

} // namespace
