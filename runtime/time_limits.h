// The caller's time: minutes since logon and left, the scheduled event, credit
// adjustments, the accounting clock, the activity code and the time-limit check.
#pragma once

#include <cstdint>

namespace time_limits {

enum class EventForm { logon, logoff };

// The module's values in one place: reset() puts each back as at program start.
struct Values {
  std::int32_t accounting_clock = 0;
  bool call_times_known = false;
  char activity_code = '0';
};
extern Values values;
void reset();

// Seconds since midnight at the last settlement.
inline std::int32_t &accounting_clock = values.accounting_clock;
// The call's times (logon minute, allowance) are in pcb_sys: set once PCBOARD.SYS has
// been read or a local call set up. Until then the record holds blanks, whose
// "minutes" would end a call that has not begun.
inline bool &call_times_known = values.call_times_known;
// What the caller is doing, shown on the status line ('0' idle, '7' chat).
inline char &activity_code = values.activity_code;

// Sets the accounting clock to the current second of day (program start).
void start_accounting_clock();
std::int16_t minutes_since_logon();
// Also stored in pcb_sys's minutes remaining.
std::int16_t minutes_left();
std::int16_t minutes_to_event(); // 9999 when no event is scheduled
bool event_check(EventForm form);
void adjust_credit(std::int32_t seconds);
void settle_clock();
void set_activity(char code);
// Ends the call ("Time Limit Exceeded!") when the time is used up.
void check_time_limit();
// "(N left) " ahead of a prompt.
void show_time_left();

} // namespace time_limits
