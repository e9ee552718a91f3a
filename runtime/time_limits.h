// The caller's time: minutes since logon and left, the scheduled event, credit
// adjustments, the accounting clock, the activity code and the time-limit check.
#pragma once

#include <cstdint>

namespace time_limits {

enum class EventForm { logon, logoff };

// The module's values in one place: reset() puts each back as at program start.
struct Local {
  std::int32_t accounting_clock = 0;
  bool call_times_known = false;
  bool checking_time = false;    // check_time_limit is running
  bool adjusting_credit = false; // adjust_credit is running

  void reset();
  bool operator==(const Local &) const = default;
};
extern Local local;

// Seconds since midnight at the last settlement.
inline std::int32_t &accounting_clock = local.accounting_clock;
// The call's times (logon minute, allowance) are in pcb_sys: set once PCBOARD.SYS has
// been read or a local call set up. Until then the record holds blanks, whose
// "minutes" would end a call that has not begun.
inline bool &call_times_known = local.call_times_known;

// Sets the accounting clock to the current second of day (program start).
void start_accounting_clock();
std::int16_t minutes_since_logon();
// Also stored in pcb_sys's minutes remaining.
std::int16_t minutes_left();
std::int16_t minutes_to_event(); // 9999 when no event is scheduled
bool event_check(EventForm form);
void adjust_credit(std::int32_t seconds);
void settle_clock();
// What the caller is doing (call_values::activity_code), settled and shown at a change.
void set_activity(char code);
// Ends the call ("Time Limit Exceeded!") when the time is used up.
void check_time_limit();
// "(N left) " ahead of a prompt.
void show_time_left();

} // namespace time_limits
