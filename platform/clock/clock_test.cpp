// Tests of the clock: the fake clock's calendar and waits, and the real clock's
// waits on descriptors.
#include "platform/clock/clock.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Drives the fake clock through its calendar, its waits and its monotonic count, then runs the
// real clock against pipes and short sleeps. The fake clock's tests use exact values, since its
// time moves only when told; the real clock's can only check ranges, least durations and which
// descriptor is reported. The clock in use is one pointer shared by the whole process, so a test
// that installs a fake must put the real clock back.
TEST(FakeClock, AdvancesAcrossMidnightMonthAndYear) {
  struct Case {
    pc_clock::Date from, to;
  } cases[] = {
      {{1994, 6, 15}, {1994, 6, 16}}, {{1994, 6, 30}, {1994, 7, 1}},
      {{1996, 2, 28}, {1996, 2, 29}}, {{1900, 2, 28}, {1900, 3, 1}},
      {{2000, 2, 28}, {2000, 2, 29}}, {{1994, 12, 31}, {1995, 1, 1}},
  };
  for (const Case &c : cases) {
    pc_clock::FakeClock fake(c.from, {23, 59, 59, 50});
    // 23:59:59.50 is 86,399,500 ms into the day; 600 more makes 86,400,100, and taking off one day
    // leaves 100 ms, which is 10 hundredths. 1900 is no leap year but 2000 is, by the rule of 400.
    fake.advance(600);
    pc_clock::TimeOfDay t = fake.time_of_day();
    pc_clock::Date d = fake.today();
    EXPECT_EQ(d.year, c.to.year);
    EXPECT_EQ(d.month, c.to.month);
    EXPECT_EQ(d.day, c.to.day);
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.minute, 0);
    EXPECT_EQ(t.second, 0);
    EXPECT_EQ(t.hundredths, 10);
  }
}

TEST(FakeClock, WaitMovesTimeUnlessADescriptorIsReady) {
  pc_clock::FakeClock fake({1994, 6, 15}, {12, 0, 0, 0});
  pc_clock::set_clock(&fake);
  EXPECT_EQ(pc_clock::clock().wait(1500, nullptr, 0), -1);
  EXPECT_EQ(fake.time_of_day().second, 1);
  EXPECT_EQ(fake.time_of_day().hundredths, 50);
  EXPECT_EQ(fake.waited_ms, 1500);
  // A ready descriptor ends the wait before any time is added, so waited_ms stays at 1500 while
  // wait_calls still counts the call.
  fake.fds_ready = true;
  int fd = 0;
  EXPECT_EQ(pc_clock::clock().wait(1000, &fd, 1), 0);
  EXPECT_EQ(fake.waited_ms, 1500);
  EXPECT_EQ(fake.wait_calls, 2);
  // The fake is a local object: left installed, the pointer would dangle once this test returns.
  pc_clock::set_clock(nullptr);
}

TEST(FakeClock, MonotonicReadingGoesOnAcrossMidnightAndIgnoresSettingTheTime) {
  pc_clock::FakeClock fake({1994, 6, 15}, {23, 59, 59, 95});
  EXPECT_EQ(fake.monotonic_ms(), 0);
  fake.advance(100); // 00:00:00.05 the next day
  fake.wait(30, nullptr, 0);
  EXPECT_EQ(fake.monotonic_ms(), 130);
  fake.set({1994, 6, 15}, {8, 0, 0, 0});
  EXPECT_EQ(fake.monotonic_ms(), 130);
}

TEST(RealClock, WaitReturnsTheReadyDescriptorAtOnceAndTimesOutOtherwise) {
  int quiet[2], busy[2];
  ASSERT_EQ(pipe(quiet), 0);
  ASSERT_EQ(pipe(busy), 0);
  ASSERT_EQ(write(busy[1], "x", 1), 1);
  int fds[] = {quiet[0], busy[0]};
  EXPECT_EQ(pc_clock::clock().wait(10000, fds, 2), 1);
  EXPECT_EQ(pc_clock::clock().wait(5, fds, 1), -1);
  // With the writer closed and its one byte read, the pipe has nothing left to read and reports
  // only a hang-up, which wait must also count as ready.
  close(busy[1]);
  char c;
  ASSERT_EQ(read(busy[0], &c, 1), 1);
  int hung[] = {busy[0]};
  EXPECT_EQ(pc_clock::clock().wait(10000, hung, 1), 0); // the writer is gone
  for (int fd : {quiet[0], quiet[1], busy[0]})
    close(fd);
}

TEST(RealClock, TimeOfDayIsInRange) {
  pc_clock::TimeOfDay t = pc_clock::clock().time_of_day();
  EXPECT_TRUE(t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 &&
              t.second < 60 && t.hundredths >= 0 && t.hundredths < 100);
  pc_clock::Date d = pc_clock::clock().today();
  EXPECT_GE(d.year, 2000);
  const std::int64_t before = pc_clock::clock().monotonic_ms();
  pc_clock::clock().wait(5, nullptr, 0);
  // The wait's deadline is set from a reading no earlier than before, so at least 5 ms must show.
  EXPECT_GE(pc_clock::clock().monotonic_ms() - before, 5);
}

} // namespace
