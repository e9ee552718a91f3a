// The accounting file (VELMORAN.USR): 41-byte records of each caller's report quota,
// shared by every node; find, append and update under an advisory lock.
#pragma once

#include "common/short_text.h"

#include <cstdint>
#include <string_view>

namespace accounts {

struct UserAccount {
  ShortText<36> name; // empty: a free slot
  std::int16_t reports_taken = 0;
  std::int16_t reports_allowed = 0; // -1: unlimited
};

constexpr int record_size = 41;
constexpr std::int16_t max_records = 32767;

// The record's bytes: length byte, 36 name bytes (unused ones zero), two
// little-endian signed counts. A length byte over 36 reads as 36.
void encode_account(const UserAccount &account, unsigned char (&record)[record_size]);
void decode_account(const unsigned char (&record)[record_size], UserAccount &account);

// The operations use the file named by door_config::config.UserFile.

// The number of the first record whose name equals wanted exactly (case included),
// read into account; 0 when none (account then holds the last record read). The
// caller empties account.name first. Only whole records count; a read error ends
// the search with 0.
std::int16_t find_user(std::string_view wanted, UserAccount &account);
// Writes the account after the last whole record (over a partial one) and gives its
// number; 0 when the file cannot be opened or already holds 32767 records.
std::int16_t append_user(const UserAccount &account);
// Writes the account at record (1 or more); nothing when the file cannot be opened.
void update_user(const UserAccount &account, std::int16_t record);

} // namespace accounts
