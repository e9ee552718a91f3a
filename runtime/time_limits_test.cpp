// Tests of the caller's time: minutes across midnight, the event that shortens the
// call, credit changes, and when the time limit ends the call.
#include "runtime/time_limits.h"

#include "runtime/chat_shell.h"
#include "runtime/core/call_state.h"
#include "runtime/core/pcboard_io.h"
#include "runtime/fake_call_for_tests.h"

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
}

TEST_F(TimeLimits, UnshortenedEventStillReportsItsTime) {
  logon_at(23, 50, 60);
  pcb_dat.event_active = true;
  pcb_dat.event_no_shorten = true;
  pcb_dat.event_time = "00:30";
  pcb_dat.event_margin = 10;
  EXPECT_TRUE(time_limits::event_check(time_limits::EventForm::logon));
  EXPECT_EQ(pcb_sys.time_allowed, 60);
  clock.advance(40 * 60 * 1000);
  EXPECT_TRUE(time_limits::event_check(time_limits::EventForm::logoff));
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
  chat_shell::chat_active = true;
  time_limits::check_time_limit();
  EXPECT_FALSE(call_state::call_lost);
  chat_shell::chat_active = false;
  startup::entry_code = 'K';
  time_limits::check_time_limit();
  EXPECT_FALSE(call_state::call_lost);
}

TEST_F(TimeLimits, ShowTimeLeft) {
  time_limits::show_time_left();
  EXPECT_EQ(line.sent, "(60 left) ");
}

} // namespace
