// Minutes count across midnight; a scheduled event may only shorten the caller's time;
// the time limit is not checked before the call's times are known, nor during chat.
#include "runtime/time_limits.h"

#include "common/dates.h"
#include "common/numbers.h"
#include "common/pcboard_records.h"
#include "runtime/call_values.h"
#include "runtime/core/call_state.h"
#include "runtime/core/pcboard_io.h"
#include "runtime/display.h"
#include "runtime/pcboard_files.h"
#include "runtime/status_line.h"

namespace time_limits {

// Works out the caller's remaining minutes from the logon minute and allowances in pcb_sys, cuts
// them for a scheduled event and ends the call when they run out. Reading the time can change it:
// minutes_left may settle the clock, which goes through adjust_credit and event_check back to
// minutes_left. The adjusting_credit flag breaks that circle.
Local local;

// Assigns in place, so the references bound to the members of local stay valid.
void Local::reset() {
  *this = Local{};
}

namespace {

constexpr int minutes_per_day = 1440;
constexpr std::int16_t no_event = 9999;

bool &checking_time = local.checking_time;
bool &adjusting_credit = local.adjusting_credit;

pcboard_records::PcbSysRecord &sys() {
  return pcboard_io::pcb_sys;
}

} // namespace

void start_accounting_clock() {
  accounting_clock = util::second_of_day();
}

std::int16_t minutes_since_logon() {
  int now = util::minute_of_day();
  // Logon at 23:50 is 1430; at 00:10 now is 10, becomes 1450, and gives 20.
  if (now < sys().logon_minute)
    now += minutes_per_day;
  return std::int16_t(now - sys().logon_minute);
}

std::int16_t minutes_left() {
  if (util::second_of_day() - accounting_clock > 60)
    settle_clock();
  const std::int16_t result =
      std::int16_t(sys().time_allowed + sys().conference_add_time + sys().credit_minutes +
                   sys().minute_adjustment - minutes_since_logon());
  sys().minutes_remaining = result;
  return result;
}

std::int16_t minutes_to_event() {
  const pcboard_records::PcbDatConfig &dat = pcboard_io::pcb_dat;
  if (!dat.event_active)
    return no_event;
  int now = util::minute_of_day();
  const int logon = sys().logon_minute;
  std::string t(dat.event_time.view());
  // Padding to five characters keeps both substr calls in range for a short or blank time.
  t.resize(5, ' ');
  int event = util::digits_int(t.substr(0, 2)) * 60 + util::digits_int(t.substr(3, 2));
  // An event earlier in the day than the logon falls on the next day: 00:30 after a 23:50 logon
  // becomes 1470.
  if (event < logon)
    event += minutes_per_day;
  if (now < logon)
    now += minutes_per_day;
  return std::int16_t(event - (now + dat.event_margin));
}

bool event_check(EventForm form) {
  const pcboard_records::PcbDatConfig &dat = pcboard_io::pcb_dat;
  if (!dat.event_active)
    return false;
  if (!dat.event_no_shorten && minutes_left() > minutes_to_event()) {
    display::new_line();
    display::display_line("Time limit reduced because an event is scheduled in " +
                          util::int_text(minutes_to_event()) + " minutes.");
    // With 60 allowed, 60 left and 30 to the event, this gives 60 + 30 - 60 = 30.
    sys().time_allowed = std::int16_t(sys().time_allowed + minutes_to_event() - minutes_left());
  }
  if (form == EventForm::logon)
    return minutes_left() >= minutes_to_event();
  // Adding the margin back makes this true from the event's own minute, not from the margin before
  // it.
  return minutes_to_event() + dat.event_margin < 1;
}

void adjust_credit(std::int32_t seconds) {
  if (adjusting_credit)
    return;
  adjusting_credit = true;
  // Division drops part minutes toward zero: -300 takes 5 minutes, 59 changes nothing.
  sys().credit_minutes = std::int16_t(sys().credit_minutes + seconds / 60);
  event_check(EventForm::logon);
  adjusting_credit = false;
}

void settle_clock() {
  adjust_credit(0);
  accounting_clock = util::second_of_day();
}

void set_activity(char code) {
  if (code == call_values::activity_code)
    return;
  settle_clock();
  call_values::activity_code = code;
  status_line::draw_status_line(status_line::normal);
}

void check_time_limit() {
  if (checking_time || !call_times_known)
    return;
  checking_time = true;
  const char e = call_values::entry_code;
  if ((e == '-' || e == 'N') && !call_values::chat_active && minutes_left() <= 0 &&
      !call_state::call_lost) {
    // Set before the output below, so the call already counts as lost while the message is shown
    // and logged.
    call_state::call_lost = true;
    display::new_line();
    pcboard_files::log_line("Time Limit Exceeded!", true);
  }
  checking_time = false;
}

void show_time_left() {
  display::display_yellow("(");
  display::display_red(util::int_text(minutes_left()) + " left");
  display::display_yellow(") ");
}

} // namespace time_limits
