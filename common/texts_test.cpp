// Tests of the text helpers: trimming, upper-casing and the bounded replace.
#include "common/texts.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(Texts, TrimAndUpperCase) {
  EXPECT_EQ(util::trim_right("name  \t\r\n"), "name");
  EXPECT_EQ(util::trim_right(" lead"), " lead");
  // Byte 0x84 lies outside a-z and must come through unchanged; the space after it ends the hex
  // escape, which would otherwise take in the 1.
  std::string s = "mIxEd \x84 1";
  util::upper_case(s);
  EXPECT_EQ(s, "MIXED \x84 1");
  EXPECT_EQ(util::upper_cased("a-z"), "A-Z");
  ShortText<8> fixed = "name";
  util::upper_case(fixed);
  EXPECT_EQ(fixed.view(), "NAME");
}

TEST(Texts, ReplaceAll) {
  std::string line = "Hello $FIRST$, bye $FIRST$";
  util::replace_all(line, "$FIRST$", "JOHN");
  EXPECT_EQ(line, "Hello JOHN, bye JOHN");
  std::string self = "[$A$]";
  util::replace_all(self, "$A$", "x$A$"); // its own pattern: replaced again, 10 times at most
  EXPECT_EQ(self, "[xxxxxxxxxx$A$]");
  // Twelve matches meet ten rounds, so the last two stay.
  std::string many(12, '#');
  util::replace_all(many, "#", "-");
  EXPECT_EQ(many, "----------##");
  // The 253 characters become 260 after the replacement and are cut back to 255, which loses the
  // final 56789.
  std::string longer(250, 'a');
  longer += "$X$";
  util::replace_all(longer, "$X$", "0123456789");
  EXPECT_EQ(longer.size(), 255u);
  std::string same = "abc";
  util::replace_all(same, "", "z");
  EXPECT_EQ(same, "abc");
}

} // namespace
