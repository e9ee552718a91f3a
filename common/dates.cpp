// Every reading asks the platform clock (the fake one in tests), never the host's time
// directly; a year shows as its last two digits.
#include "common/dates.h"

#include "common/numbers.h"
#include "platform/clock/clock.h"

namespace util {

std::string date_text() {
  pc_clock::Date d = pc_clock::clock().today();
  return two_digits(d.month) + "-" + two_digits(d.day) + "-" + two_digits(d.year - 1900);
}

std::string date_yymmdd() {
  pc_clock::Date d = pc_clock::clock().today();
  return two_digits(d.year - 1900) + two_digits(d.month) + two_digits(d.day);
}

std::string time_text() {
  pc_clock::TimeOfDay t = pc_clock::clock().time_of_day();
  return two_digits(t.hour) + ":" + two_digits(t.minute);
}

int minute_of_day() {
  pc_clock::TimeOfDay t = pc_clock::clock().time_of_day();
  return t.hour * 60 + t.minute;
}

std::int32_t second_of_day() {
  pc_clock::TimeOfDay t = pc_clock::clock().time_of_day();
  return (std::int32_t(t.hour) * 60 + t.minute) * 60 + t.second;
}

std::int32_t ms_of_day() {
  pc_clock::TimeOfDay t = pc_clock::clock().time_of_day();
  return ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.hundredths * 10;
}

} // namespace util
