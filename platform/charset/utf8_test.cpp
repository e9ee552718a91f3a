// Tests of the UTF-8 decoder: its steps on a text read a piece at a time, and the strict
// and lenient policies on malformed forms.
#include "platform/charset/utf8.h"

#include <gtest/gtest.h>

namespace {

using utf8::Policy;
using utf8::Status;

// Checks the decoder at three levels: single steps from next under each policy, then decode and
// valid, which pass only strictly well-formed text, and append for the encoding direction. The
// first test is driven by a table holding one expected status per policy. An overlong or surrogate
// form has the right shape, so only the strict policy refuses it.
TEST(Utf8, StepsUnderBothPolicies) {
  struct Case {
    const char *what;
    std::string bytes;
    Status strict, lenient;
    int length;  // of a complete step
    char32_t ch; // of a complete step
  } cases[] = {
      {"ASCII", "A", Status::complete, Status::complete, 1, 'A'},
      {"two bytes", "\xc3\xa9z", Status::complete, Status::complete, 2, 0xE9},
      {"four bytes", "\xf0\x9f\x98\x80", Status::complete, Status::complete, 4, 0x1F600},
      {"overlong", "\xe0\x81\x82", Status::invalid, Status::complete, 3, 0x42},
      {"surrogate", "\xed\xa0\x80", Status::invalid, Status::complete, 3, 0xD800},
      {"past U+10FFFF", "\xf4\x90\x80\x80", Status::invalid, Status::complete, 4, 0x110000},
      {"C0 starts nothing", "\xc0\x80", Status::invalid, Status::invalid, 1, 0},
      {"continuation first", "\x80", Status::invalid, Status::invalid, 1, 0},
      {"broken", "\xe2\x94!", Status::invalid, Status::invalid, 1, 0},
      {"cut short", "\xe2\x94", Status::incomplete, Status::incomplete, 1, 0},
      {"empty", "", Status::incomplete, Status::incomplete, 1, 0},
  };
  for (const Case &c : cases) {
    for (const Policy policy : {Policy::strict, Policy::lenient}) {
      const utf8::Step step = utf8::next(c.bytes, policy);
      const Status want = policy == Policy::strict ? c.strict : c.lenient;
      EXPECT_EQ(step.status, want) << c.what;
      // A step that isn't complete always carries length 1 and character 0, so these are compared
      // only for complete ones. The overlong E0 81 82 gives (0 << 12) | (1 << 6) | 2 = 42h, below
      // the 800h that three bytes must reach.
      if (want == Status::complete) {
        EXPECT_EQ(step.length, c.length) << c.what;
        EXPECT_EQ(step.ch, c.ch) << c.what;
      }
    }
  }
}

TEST(Utf8, WholeTextDecodingIsStrict) {
  char32_t ch = 0;
  // Starting at index 1 skips the x: E2 94 82 gives 2000h + 500h + 2 = 2502h.
  EXPECT_EQ(utf8::decode("x\xe2\x94\x82", 1, ch), 3);
  EXPECT_EQ(ch, 0x2502u);
  EXPECT_EQ(utf8::decode("\xe2\x94", 0, ch), 0);
  EXPECT_EQ(utf8::decode("\xe0\x81\x82", 0, ch), 0);
  EXPECT_TRUE(utf8::valid("Caf\xc3\xa9"));
  EXPECT_FALSE(utf8::valid("Caf\xc3"));
  std::string out;
  utf8::append(out, 0x1F600);
  EXPECT_EQ(out, "\xf0\x9f\x98\x80");
}

} // namespace
