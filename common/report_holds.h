// The reports counted for a transfer that is still to be judged: one small record per
// door that holds one, in a file of ours beside the accounting file, changed only while
// the accounting file's lock is held.
#pragma once

#include "common/short_text.h"
#include "platform/process/identity.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace report_holds {

// A report counted in the accounting file before its transfer was judged.
struct Hold {
  identity::Identity holder; // the door that will judge it
  std::int16_t record = 0;   // the account's record number
  ShortText<36> name;        // the name the record held
  std::int16_t count = 0;    // reports counted
};

// The side file's bytes per hold: in-use byte, pid, start time, boot id, record, name
// length and 36 name bytes, count (little-endian).
constexpr int hold_size = 90;

// The side file of an accounting file: its name with the extension .HLD (VELMORAN.USR
// gives VELMORAN.HLD; a file already named .HLD gets .HLD added).
std::string side_file_of(std::string_view user_file);

// The operations below are made while the caller holds the accounting file's exclusive
// lock; each opens the side file, does its work and closes it.

// Writes the hold into the first free slot (or after the last): its slot number from 1,
// 0 when the side file cannot be opened or written.
int add(std::string_view user_file, const Hold &hold);
// Frees the slot.
void drop(std::string_view user_file, int slot);
// The holds whose door no longer runs, each with its slot; an unreadable file has none.
std::vector<std::pair<int, Hold>> abandoned(std::string_view user_file);

void encode_hold(const Hold &hold, unsigned char (&bytes)[hold_size]);
// False for a free slot.
bool decode_hold(const unsigned char (&bytes)[hold_size], Hold &hold);

} // namespace report_holds
