// Numbers go out lowest byte first. A time is taken as local time with its seconds halved,
// and one a DOS date cannot hold (before 1980, after 2107, unknown) becomes 1 January 1980.
#include "platform/zip/zip_fields.h"

#include <ctime>

namespace zip_fields {

void put_le(std::string &out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out += char(v >> (8 * i) & 0xFF);
}

void dos_time_of(std::int64_t seconds, std::uint16_t &dos_date, std::uint16_t &dos_time) {
  std::time_t s = std::time_t(seconds);
  std::tm t{};
  if (!localtime_r(&s, &t) || t.tm_year < 80 || t.tm_year > 207) {
    dos_date = 0x21; // 1980-01-01, the first day a DOS date can hold
    dos_time = 0;
    return;
  }
  dos_date = std::uint16_t((t.tm_year - 80) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
  dos_time = std::uint16_t(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
}

} // namespace zip_fields
