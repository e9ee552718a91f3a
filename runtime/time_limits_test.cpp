// Tests of the caller's time: minutes across midnight, the event that shortens the
// call, credit changes, and when the time limit ends the call.
#include "runtime/time_limits.h"

#include "runtime/call_values.h"
#include "runtime/chat_shell.h"
#include "runtime/core/call_state.h"
#include "runtime/core/pcboard_io.h"
#include "runtime/fake_call_for_tests.h"
#include "runtime/input.h"

#include <string>

namespace {

using pcboard_io::pcb_dat;
using pcboard_io::pcb_sys;

class TimeLimits : public FakeCall {
protected:
  void logon_at(int hour, int minute, int allowed) {
    clock.set({1994, 6, 15}, {hour, minute, 0, 0});
    pcb_sys.logon_minute = std::int16_t(hour * 60 + minute);
    pcb_sys.time_allowed = std::int16_t(allowed);
    time_limits::start_accounting_clock();
  }
};

TEST_F(TimeLimits, MinutesAcrossMidnight) {
  logon_at(23, 50, 30);
  clock.advance(20 * 60 * 1000);
  EXPECT_EQ(time_limits::minutes_since_logon(), 20);
  EXPECT_EQ(time_limits::minutes_left(), 10);
  EXPECT_EQ(pcb_sys.minutes_remaining, 10);
}

// After midnight the second of day is below the accounting clock: no settlement then
// (the difference is taken without wrap), while the minutes still count across it.
TEST_F(TimeLimits, NoSettlementAcrossMidnight) {
  logon_at(23, 50, 30);
  const std::int32_t settled = time_limits::accounting_clock;
  clock.advance(5 * 60 * 1000);
  EXPECT_EQ(time_limits::minutes_left(), 25);
  EXPECT_GT(time_limits::accounting_clock, settled); // 23:55: a minute and more since
  clock.advance(15 * 60 * 1000);
  const std::int32_t before_midnight = time_limits::accounting_clock;
  EXPECT_EQ(time_limits::minutes_left(), 10);
  EXPECT_EQ(time_limits::accounting_clock, before_midnight);
}

TEST_F(TimeLimits, EventShortensTheCall) {
  logon_at(23, 50, 60);
  pcb_dat.event_active = true;
  pcb_dat.event_time = "00:30";
  pcb_dat.event_margin = 10;
  EXPECT_EQ(time_limits::minutes_to_event(), 30);
  EXPECT_TRUE(time_limits::event_check(time_limits::EventForm::logon));
  EXPECT_EQ(pcb_sys.time_allowed, 30);
  EXPECT_NE(line.sent.find("Time limit reduced because an event is scheduled in 30 minutes."),
            std::string::npos);
  EXPECT_FALSE(time_limits::event_check(time_limits::EventForm::logoff));
  // Past midnight both the event and now are counted from the logon's day.
  clock.advance(15 * 60 * 1000);
  EXPECT_EQ(time_limits::minutes_to_event(), 15);
  EXPECT_EQ(time_limits::minutes_left(), 15);
  line = {};
  EXPECT_TRUE(time_limits::event_check(time_limits::EventForm::logon));
  EXPECT_EQ(pcb_sys.time_allowed, 30); // already short enough: not lowered again
  EXPECT_EQ(line.sent.find("Time limit reduced"), std::string::npos);
  clock.advance(25 * 60 * 1000); // 00:30: the event's time itself
  EXPECT_TRUE(time_limits::event_check(time_limits::EventForm::logoff));
}

TEST_F(TimeLimits, UnshortenedEventStillReportsItsTime) {
  logon_at(23, 50, 60);
  pcb_dat.event_active = true;
  pcb_dat.event_no_shorten = true;
  pcb_dat.event_time = "00:30";
  pcb_dat.event_margin = 10;
  EXPECT_TRUE(time_limits::event_check(time_limits::EventForm::logon));
  EXPECT_EQ(pcb_sys.time_allowed, 60);
  EXPECT_EQ(line.sent.find("Time limit reduced"), std::string::npos);
  clock.advance(39 * 60 * 1000);
  EXPECT_FALSE(time_limits::event_check(time_limits::EventForm::logoff));
  clock.advance(60 * 1000);
  EXPECT_TRUE(time_limits::event_check(time_limits::EventForm::logoff));
  EXPECT_EQ(pcb_sys.time_allowed, 60);
}

TEST_F(TimeLimits, NoEvent) {
  EXPECT_EQ(time_limits::minutes_to_event(), 9999);
  EXPECT_FALSE(time_limits::event_check(time_limits::EventForm::logon));
  EXPECT_FALSE(time_limits::event_check(time_limits::EventForm::logoff));
}

TEST_F(TimeLimits, TakingCreditEndsTheCall) {
  logon_at(12, 0, 2);
  time_limits::adjust_credit(-300);
  EXPECT_EQ(time_limits::minutes_left(), -3);
  time_limits::check_time_limit();
  EXPECT_TRUE(call_state::call_lost);
  EXPECT_NE(line.sent.find("Time Limit Exceeded!"), std::string::npos);
}

// The minutes run out while lines come in: each value from 4 down to 0 is warned about
// once, however many lines end in that minute. The lines are typed ahead (a macro key,
// say): a line read from the caller's side would end at 0 by the time limit first.
TEST_F(TimeLimits, DisconnectWarningsForEachLastMinuteOnce) {
  logon_at(12, 0, 5);
  input::last_warned_minutes = 99;
  for (int minute = 0; minute <= 5; ++minute) {
    for (int lines = 0; lines < 3; ++lines) {
      input::type_ahead = "a\r";
      std::string buffer;
      input::read_line(buffer, 255);
    }
    clock.advance(60 * 1000);
  }
  for (int m = 0; m <= 5; ++m) {
    const std::string warning = "Warning: Automatic disconnect in (" + std::to_string(m) +
                                (m == 1 ? ") minute!" : ") minutes!");
    const std::size_t at = line.sent.find(warning);
    if (m == 5) {
      EXPECT_EQ(at, std::string::npos);
      continue;
    }
    ASSERT_NE(at, std::string::npos) << m;
    EXPECT_EQ(line.sent.find(warning, at + 1), std::string::npos) << m;
  }
  EXPECT_FALSE(call_state::call_lost); // lines typed ahead never wait for the time check
}

// The keyboard time-out falls at exactly keyboard_timeout idle minutes, counted from
// the start of each wait for a key: a key a second before it keeps the call.
TEST_F(TimeLimits, KeyboardTimeoutAtExactlyItsMinutes) {
  struct KeyAt : pc_clock::FakeClock {
    endpoint::FakeEndpoint *l = nullptr;
    std::int64_t key_at_ms = -1;
    int wait(int ms, const int *fds, int n) override {
      if (key_at_ms >= 0 && waited_ms >= key_at_ms) {
        l->received = "k";
        key_at_ms = -1;
      }
      return pc_clock::FakeClock::wait(ms, fds, n);
    }
  };
  for (int timeout : {1, 3}) {
    SCOPED_TRACE(timeout);
    KeyAt late;
    late.set({1994, 6, 15}, {12, 0, 0, 0});
    late.l = &line;
    pc_clock::set_clock(&late);
    time_limits::start_accounting_clock();
    pcboard_io::pcb_dat.keyboard_timeout = std::int16_t(timeout);
    line = {};
    late.key_at_ms = timeout * 60000 - 1000;
    EXPECT_EQ(input::get_key(), 'k');
    EXPECT_FALSE(call_state::call_lost);
    const std::int64_t first = late.waited_ms;
    EXPECT_EQ(input::get_key(), input::key_call_ended);
    EXPECT_EQ(late.waited_ms - first, timeout * 60000);
    EXPECT_TRUE(call_state::call_lost);
    EXPECT_NE(line.sent.find("Keyboard Time Expired!"), std::string::npos);
    call_state::call_lost = false;
    pc_clock::set_clock(&clock);
  }
}

TEST_F(TimeLimits, NoCutOffBeforeTheCallsTimesAreRead) {
  // The blank record of program start holds spaces, which read as minutes used up.
  pcboard_io::reset_records();
  time_limits::call_times_known = false;
  time_limits::check_time_limit();
  EXPECT_FALSE(call_state::call_lost);
  EXPECT_EQ(line.sent.find("Time Limit Exceeded!"), std::string::npos);
}

TEST_F(TimeLimits, NoCutOffInChatOrOnALocalStart) {
  logon_at(12, 0, 0);
  call_values::chat_active = true;
  time_limits::check_time_limit();
  EXPECT_FALSE(call_state::call_lost);
  call_values::chat_active = false;
  call_values::entry_code = 'K';
  time_limits::check_time_limit();
  EXPECT_FALSE(call_state::call_lost);
}

TEST_F(TimeLimits, ShowTimeLeft) {
  time_limits::show_time_left();
  EXPECT_EQ(line.sent, "(60 left) ");
}

} // namespace
