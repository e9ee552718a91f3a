// Tests of the date and time texts and the clock readings, on the fake clock.
#include "common/dates.h"

#include "platform/clock/clock.h"

#include <gtest/gtest.h>

namespace {

TEST(Dates, DatesAndTimesComeFromTheClock) {
  pc_clock::FakeClock fake({2003, 2, 5}, {7, 4, 9, 37});
  pc_clock::set_clock(&fake);
  EXPECT_EQ(util::date_text(), "02-05-03");
  EXPECT_EQ(util::date_yymmdd(), "030205");
  EXPECT_EQ(util::time_text(), "07:04");
  EXPECT_EQ(util::minute_of_day(), 7 * 60 + 4);
  EXPECT_EQ(util::second_of_day(), (7 * 60 + 4) * 60 + 9);
  EXPECT_EQ(util::ms_of_day(), ((7 * 60 + 4) * 60 + 9) * 1000 + 370);
  fake.set({1994, 12, 31}, {23, 59, 0, 0});
  EXPECT_EQ(util::date_text(), "12-31-94");
  pc_clock::set_clock(nullptr);
}

} // namespace
