// The fields of ZIP records: little-endian numbers and DOS dates and times, for the
// readers and the writer of archives.
#pragma once

#include <cstdint>
#include <string>

namespace zip_fields {

std::uint64_t le(const char *at, int bytes);
void put_le(std::string &out, std::uint64_t v, int bytes);
// The DOS date and time of seconds since the epoch in local time; before 1980 or after
// 2107 (what a DOS date cannot hold), 1980-01-01 at midnight.
void dos_time_of(std::int64_t seconds, std::uint16_t &dos_date, std::uint16_t &dos_time);

} // namespace zip_fields
