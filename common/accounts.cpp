// The accounting file (VELMORAN.USR): 41-byte records of each caller's report quota,
// shared by every node; find, append and update under an advisory lock.
#include "common/accounts.h"

#include "common/door_config.h"
#include "common/dos_file.h"
#include "platform/dos/locks.h"

#include <cstring>

namespace accounts {

namespace {

// Record layout.
constexpr int name_length_at = 0;
constexpr int name_at = 1;
constexpr int name_width = 36;
constexpr int taken_at = 37;
constexpr int allowed_at = 39;

void put16(unsigned char *p, std::int16_t v) {
  auto u = std::uint16_t(v);
  p[0] = static_cast<unsigned char>(u & 0xFF);
  p[1] = static_cast<unsigned char>(u >> 8);
}

std::int16_t get16(const unsigned char *p) {
  return std::int16_t(std::uint16_t(p[0] | (p[1] << 8)));
}

std::string_view user_file() {
  return door_config::config.UserFile;
}

} // namespace

void encode_account(const UserAccount &account, unsigned char (&record)[record_size]) {
  std::memset(record, 0, sizeof record);
  std::size_t n = account.name.size() < name_width ? account.name.size() : name_width;
  record[name_length_at] = static_cast<unsigned char>(n);
  std::memcpy(record + name_at, account.name.c_str(), n);
  put16(record + taken_at, account.reports_taken);
  put16(record + allowed_at, account.reports_allowed);
}

void decode_account(const unsigned char (&record)[record_size], UserAccount &account) {
  std::size_t n = record[name_length_at] < name_width ? record[name_length_at] : name_width;
  account.name = std::string_view(reinterpret_cast<const char *>(record + name_at), n);
  account.reports_taken = get16(record + taken_at);
  account.reports_allowed = get16(record + allowed_at);
}

// A partial record at the end is no record: matching it would give the number of
// the record before it, and an update would then overwrite that one.
std::int16_t find_user(std::string_view wanted, UserAccount &account) {
  int h = dos_file::dos_open(user_file(), 0);
  if (h < 0)
    return 0;
  locks::lock_shared(h);
  std::uint32_t count = 0;
  bool whole = true;
  int last = 1;
  while (account.name.view() != wanted && last != 0) {
    unsigned char record[record_size];
    last = dos_file::dos_read(h, record, record_size);
    if (last < 0) { // a read error ends the search
      dos_file::dos_close(h);
      return 0;
    }
    if (last == record_size)
      decode_account(record, account);
    else if (last > 0) {
      whole = false;
      break;
    }
    count += std::uint32_t(last);
  }
  dos_file::dos_close(h);
  if (!whole || count == 0 || account.name.view() != wanted)
    return 0;
  return std::int16_t(count / record_size);
}

std::int16_t append_user(const UserAccount &account) {
  unsigned char record[record_size];
  encode_account(account, record);
  int h = dos_file::dos_open(user_file(), 2);
  if (h < 0) { // the layer reports the seek and the write that cannot be made
    dos_file::dos_seek(h, 0, 2);
    dos_file::dos_write(h, record, record_size);
    return 0;
  }
  locks::lock_exclusive(h); // other nodes append too: size, position and write as one
  std::int32_t size = dos_file::dos_seek(h, 0, 2);
  std::int32_t n = size < 0 ? -1 : size / record_size;
  std::int16_t result = 0;
  if (n >= 0 && n < max_records && dos_file::dos_seek(h, n * record_size, 0) >= 0 &&
      dos_file::dos_write(h, record, record_size) == record_size)
    result = std::int16_t(n + 1);
  dos_file::dos_close(h);
  return result;
}

void update_user(const UserAccount &account, std::int16_t record_number) {
  if (record_number < 1)
    return;
  int h = dos_file::dos_open(user_file(), 2);
  if (h < 0)
    return;
  unsigned char record[record_size];
  encode_account(account, record);
  locks::lock_exclusive(h);
  if (dos_file::dos_seek(h, (std::int32_t(record_number) - 1) * record_size, 0) >= 0)
    dos_file::dos_write(h, record, record_size);
  dos_file::dos_close(h);
}

} // namespace accounts
