// EXITINFO.BBS: the fields of its first 453-byte record that pcbconv carries into the
// PCBoard files, decoded safely, and the checked read of that record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace exitinfo {

inline constexpr std::size_t record_size = 453;

struct ExitInfo {
  std::string password;      // 303, at most 15 characters
  std::string data_phone;    // 319, at most 12
  std::string home_phone;    // 332, at most 12
  std::string last_time;     // 345, HH:MM
  std::string last_date;     // 351, MM-DD-YY
  std::uint16_t calls = 0;   // 375
  std::uint16_t uploads = 0; // 377
  std::uint16_t downloads = 0;
  std::int16_t kb_uploaded = 0;   // 381
  std::int16_t kb_downloaded = 0; // 383
  std::int16_t kb_today = 0;      // 385
  std::uint8_t screen_length = 0; // 389
  std::string event_time;         // 400, HH:MM
  bool event_flag = false;        // 408
  std::string logon_time;         // 420, HH:MM
};

// Decodes one record. A counted string whose length byte exceeds its field is cut to
// the field, so no byte outside it is ever taken.
ExitInfo decode(const std::uint8_t (&record)[record_size]);

// Reads the first record of the file (found in any letter case). A missing file or one
// shorter than a record is a run-time I/O error (io_error::raise): 2 for a missing
// file, 100 (disk read error) for a short one.
ExitInfo read_first_record(std::string_view name);

} // namespace exitinfo
