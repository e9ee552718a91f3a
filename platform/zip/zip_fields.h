// The fields of ZIP records: little-endian numbers and DOS dates and times, for the
// readers and the writer of archives.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

namespace zip_fields {

// Defined here so that each reader's call becomes a plain load: a central directory of
// 100,000 members is read field by field. The widths of ZIP's fields are one load each
// on a little-endian host; any other width, or another host, goes byte by byte.
inline std::uint64_t le(const char *at, int bytes) {
  if constexpr (std::endian::native == std::endian::little) {
    switch (bytes) {
    case 2: {
      std::uint16_t v;
      std::memcpy(&v, at, 2);
      return v;
    }
    case 4: {
      std::uint32_t v;
      std::memcpy(&v, at, 4);
      return v;
    }
    case 8: {
      std::uint64_t v;
      std::memcpy(&v, at, 8);
      return v;
    }
    default:
      break;
    }
  }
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
