// Tests of the door's number rule (only the digits count, kept modulo 2^32) and of
// the number texts.
#include "common/numbers.h"

#include <gtest/gtest.h>

namespace {

TEST(Numbers, DigitsValueKeepsOnlyTheDigits) {
  struct Case {
    const char *text;
    std::int32_t value;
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

TEST(Numbers, NumberTexts) {
  EXPECT_EQ(util::int_text(-42), "-42");
  EXPECT_EQ(util::long_text(1500000), "1500000");
  EXPECT_EQ(util::hex_word(0x0AF3), "0AF3");
  EXPECT_EQ(util::two_digits(7), "07");
  EXPECT_EQ(util::two_digits(1994), "94");
}

} // namespace
