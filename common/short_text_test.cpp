// Tests of the length-capped text type: cutting on every way a value gets in.
#include "common/short_text.h"

#include <gtest/gtest.h>

TEST(ShortText, CutsOnAssignAppendAndCopy) {
  ShortText<5> t = "abcdefgh";
  EXPECT_EQ(t.str(), "abcde");
  t = "xy";
  t += "12345";
  EXPECT_EQ(t.str(), "xy123");
  t += 'z';
  EXPECT_EQ(t.str(), "xy123");
  ShortText<3> s = t;
  EXPECT_EQ(s.str(), "xy1");
  ShortText<255> big(std::string(300, 'a'));
  EXPECT_EQ(big.size(), 255u);
  t.truncate(1);
  EXPECT_EQ(t.str(), "x");
  t.truncate(9);
  EXPECT_EQ(t.str(), "x");
}
