// Dates and clock readings: today's date and the time of day as the door's texts,
// and the time of day counted in minutes, seconds and milliseconds.
#pragma once

#include <cstdint>
#include <string>

namespace util {

// Today as MM-DD-YY, today as YYMMDD, now as HH:MM (all from pc_clock::clock()).
std::string date_text();
std::string date_yymmdd();
std::string time_text();
// The time of day since midnight in minutes, seconds, milliseconds (hundredths x 10).
int minute_of_day();
std::int32_t second_of_day();
std::int32_t ms_of_day();

} // namespace util
