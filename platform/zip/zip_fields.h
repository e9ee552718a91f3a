// The fields of ZIP records: little-endian numbers and DOS dates and times, for the
// readers and the writer of archives.
#pragma once

#include <cstdint>
#include <string>

namespace zip_fields {

// Defined here so that each reader's call becomes a plain load: a central directory of
// 10,000 members is read field by field.
inline std::uint64_t le(const char *at, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i)
    v = v << 8 | std::uint8_t(at[i]);
  return v;
}
void put_le(std::string &out, std::uint64_t v, int bytes);
// The DOS date and time of seconds since the epoch in local time; before 1980 or after
// 2107 (what a DOS date cannot hold), 1980-01-01 at midnight.
void dos_time_of(std::int64_t seconds, std::uint16_t &dos_date, std::uint16_t &dos_time);

} // namespace zip_fields
