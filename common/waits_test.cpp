// Tests of the waits on the fake clock: delays in time slices that end at midnight,
// and the routine run before each sleep.
#include "common/waits.h"

#include "platform/clock/clock.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace {

TEST(Waits, DelayWaitsInSlicesAndEndsAtMidnight) {
  pc_clock::FakeClock fake({1994, 6, 15}, {12, 0, 0, 0});
  pc_clock::set_clock(&fake);
  util::delay_ms(2000);
  EXPECT_GE(fake.waited_ms, 2000);
  EXPECT_LE(fake.waited_ms, 2020);
  EXPECT_GT(fake.wait_calls, 1); // time slices, not one long sleep
  EXPECT_EQ(util::multitasker, 2);

  fake.set({1994, 6, 15}, {23, 59, 59, 90});
  fake.waited_ms = 0;
  util::delay_ms(5000);
  EXPECT_LE(fake.waited_ms, 200); // the time of day wrapped: the wait ends
  pc_clock::set_clock(nullptr);
}

// The hook runs before each slice's sleep: the first call comes before any time passes.
TEST(Waits, DelayAndTimeSliceRunTheBeforeWaitHookFirst) {
  static pc_clock::FakeClock fake({1994, 6, 15}, {12, 0, 0, 0});
  static std::int64_t first_seen_ms;
  static int calls;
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
  EXPECT_GE(calls, 10);
  calls = 0;
  util::give_time_slice();
  EXPECT_EQ(calls, 1);
  util::set_before_wait(nullptr);
  util::give_time_slice();
  EXPECT_EQ(calls, 1);
  pc_clock::set_clock(nullptr);
}

} // namespace
