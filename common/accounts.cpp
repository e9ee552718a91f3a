// Every change is read, changed and written under the file's exclusive lock (reads take the
// shared one); a partial last record is no record, and a file that exists is never made anew.
// A report's hold is written before its count, so a killed door can only be given one back.
#include "common/accounts.h"

#include "common/door_config.h"
#include "common/dos_file.h"
#include "common/report_holds.h"
#include "platform/dos/locks.h"
#include "platform/process/identity.h"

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

namespace {

// The search on an open handle from its current position. A partial record at the
// end is no record: matching it would give the number of the record before it, and
// an update would then overwrite that one.
std::int16_t find_in(int h, std::string_view wanted, UserAccount &account) {
  std::uint32_t count = 0;
  int last = 1;
  while (account.name.view() != wanted && last != 0) {
    unsigned char record[record_size];
    last = dos_file::dos_read(h, record, record_size);
    if (last < 0) // a read error ends the search
      return 0;
    if (last == record_size)
      decode_account(record, account);
    else if (last > 0)
      return 0;
    count += std::uint32_t(last);
  }
  if (count == 0 || account.name.view() != wanted)
    return 0;
  return std::int16_t(count / record_size);
}

// The append on an open handle: after the last whole record, over a partial one.
std::int16_t append_in(int h, const UserAccount &account) {
  unsigned char record[record_size];
  encode_account(account, record);
  std::int32_t size = dos_file::dos_seek(h, 0, 2);
  std::int32_t n = size < 0 ? -1 : size / record_size;
  if (n >= 0 && n < max_records && dos_file::dos_seek(h, n * record_size, 0) >= 0 &&
      dos_file::dos_write(h, record, record_size) == record_size)
    return std::int16_t(n + 1);
  return 0;
}

// What an append to a file that could not be opened reports: the seek and the
// write that cannot be made.
void report_failed_append(const UserAccount &account) {
  unsigned char record[record_size];
  encode_account(account, record);
  dos_file::dos_seek(-1, 0, 2);
  dos_file::dos_write(-1, record, record_size);
}

std::int32_t offset_of(std::int16_t record_number) {
  return (std::int32_t(record_number) - 1) * record_size;
}

// Reads one whole record; false when it is not there whole or does not hold name.
bool read_named(int h, std::int16_t record_number, std::string_view name, UserAccount &account) {
  unsigned char record[record_size];
  if (record_number < 1 || dos_file::dos_seek(h, offset_of(record_number), 0) < 0 ||
      dos_file::dos_read(h, record, record_size) != record_size)
    return false;
  UserAccount read;
  decode_account(record, read);
  if (read.name.view() != name)
    return false;
  account = read;
  return true;
}

bool write_at(int h, std::int16_t record_number, const UserAccount &account) {
  unsigned char record[record_size];
  encode_account(account, record);
  return dos_file::dos_seek(h, offset_of(record_number), 0) >= 0 &&
         dos_file::dos_write(h, record, record_size) == record_size;
}

// Opens the file for reading and writing under its exclusive lock; the lock goes
// with the handle's close.
int open_locked() {
  int h = dos_file::dos_open(user_file(), 2);
  if (h >= 0)
    locks::lock_exclusive(h);
  return h;
}

} // namespace

namespace {

// Takes one count back from the record when it still holds name (never below 0).
bool take_back(int h, std::int16_t record_number, std::string_view name, std::int16_t count,
               UserAccount &account) {
  UserAccount read;
  if (!read_named(h, record_number, name, read))
    return false;
  read.reports_taken = std::int16_t(read.reports_taken > count ? read.reports_taken - count : 0);
  if (!write_at(h, record_number, read))
    return false;
  account = read;
  return true;
}

// With the lock held: the counts of doors that died before judging their transfer
// are given back, then their holds freed (in that order: a door killed in between
// leaves a hold that is given back once more, in the caller's favour, never a charge).
void give_back_abandoned_in(int h) {
  for (const auto &[slot, held] : report_holds::abandoned(user_file())) {
    UserAccount ignored;
    take_back(h, held.record, held.name.view(), held.count, ignored);
    report_holds::drop(user_file(), slot);
  }
}

} // namespace

std::int16_t find_user(std::string_view wanted, UserAccount &account) {
  int h = dos_file::dos_open(user_file(), 0);
  if (h < 0)
    return 0;
  locks::lock_shared(h);
  std::int16_t found = find_in(h, wanted, account);
  dos_file::dos_close(h);
  return found;
}

std::int16_t append_user(const UserAccount &account) {
  int h = dos_file::dos_open(user_file(), 2);
  if (h < 0) {
    report_failed_append(account);
    return 0;
  }
  locks::lock_exclusive(h); // other nodes append too: size, position and write as one
  std::int16_t result = append_in(h, account);
  dos_file::dos_close(h);
  return result;
}

void update_user(const UserAccount &account, std::int16_t record_number) {
  if (record_number < 1)
    return;
  int h = open_locked();
  if (h < 0)
    return;
  write_at(h, record_number, account);
  dos_file::dos_close(h);
}

bool has_report_left(const UserAccount &account) {
  return account.reports_taken < account.reports_allowed || account.reports_allowed == -1;
}

// A file that is there is opened, never made anew: creating it again would empty
// it under another node's records. Whether it needs its first record is decided
// under the lock, by its size, so exactly one node writes it.
void create_user_file(const UserAccount &first) {
  const bool existed = dos_file::file_exists(user_file());
  int h = existed ? dos_file::dos_open(user_file(), 2) : dos_file::dos_open_or_create(user_file());
  if (h < 0) {
    if (!existed)
      report_failed_append(first);
    return;
  }
  locks::lock_exclusive(h);
  if (dos_file::dos_seek(h, 0, 2) == 0)
    append_in(h, first);
  dos_file::dos_close(h);
}

std::int16_t find_or_append_user(std::string_view wanted, const UserAccount *add,
                                 UserAccount &account) {
  account.name.clear();
  int h = open_locked();
  if (h < 0) { // nothing can be written: what can be read still counts
    std::int16_t found = find_user(wanted, account);
    if (found != 0 || !add)
      return found;
    account = *add;
    return append_user(*add);
  }
  give_back_abandoned_in(h);
  if (dos_file::dos_seek(h, 0, 0) < 0) {
    dos_file::dos_close(h);
    return 0;
  }
  std::int16_t found = find_in(h, wanted, account);
  if (found == 0 && add) {
    account = *add;
    found = append_in(h, *add);
  }
  dos_file::dos_close(h);
  return found;
}

bool read_user(std::int16_t record_number, std::string_view name, UserAccount &account) {
  int h = dos_file::dos_open(user_file(), 0);
  if (h < 0)
    return false;
  locks::lock_shared(h); // no half-written record
  bool read = read_named(h, record_number, name, account);
  dos_file::dos_close(h);
  return read;
}

namespace {

// The number of the first whole record with an empty name, from record 1; 0 when none.
std::int16_t first_free_in(int h) {
  if (dos_file::dos_seek(h, 0, 0) < 0)
    return 0;
  for (std::int32_t n = 1; n <= max_records; ++n) {
    unsigned char record[record_size];
    if (dos_file::dos_read(h, record, record_size) != record_size)
      return 0;
    if (record[name_length_at] == 0)
      return std::int16_t(n);
  }
  return 0;
}

} // namespace

std::int16_t add_user_in_free_slot(std::string_view wanted, const UserAccount &add,
                                   UserAccount &account, bool &found) {
  account.name.clear();
  found = false;
  int h = open_locked();
  if (h < 0) { // nothing can be written: the search still counts, the append reports
    std::int16_t at = find_user(wanted, account);
    found = at != 0;
    if (found)
      return at;
    account = add;
    return append_user(add);
  }
  std::int16_t at = find_in(h, wanted, account);
  found = at != 0;
  if (!found) {
    account = add;
    at = first_free_in(h);
    if (at != 0 && !write_at(h, at, add))
      at = 0;
    else if (at == 0)
      at = append_in(h, add);
  }
  dos_file::dos_close(h);
  return at;
}

Modification modify_user(std::string_view name, const TypedCounts &typed, UserAccount &account) {
  int h = open_locked();
  if (h < 0)
    return Modification::not_written;
  UserAccount read; // an empty name, as the search needs
  Modification result = Modification::not_found;
  const std::int16_t at = find_in(h, name, read);
  if (at != 0) {
    if (typed.reports_taken)
      read.reports_taken = *typed.reports_taken;
    if (typed.reports_allowed)
      read.reports_allowed = *typed.reports_allowed;
    result = write_at(h, at, read) ? Modification::written : Modification::not_written;
    if (result == Modification::written)
      account = read;
  }
  dos_file::dos_close(h);
  return result;
}

bool free_user(std::int16_t record_number, std::string_view name) {
  int h = open_locked();
  if (h < 0)
    return false;
  UserAccount read;
  bool written = false;
  if (read_named(h, record_number, name, read)) {
    read.name.clear();
    written = write_at(h, record_number, read);
  }
  dos_file::dos_close(h);
  return written;
}

// The hold is written before the count, so that a door killed between the two leaves
// a hold that gives back a count never made rather than a count without a hold.
Reservation reserve_report(std::int16_t record_number, std::string_view name, UserAccount &account,
                           int &hold) {
  hold = 0;
  int h = open_locked();
  if (h < 0)
    return Reservation::no_file;
  give_back_abandoned_in(h);
  UserAccount read;
  Reservation result = Reservation::not_found;
  if (read_named(h, record_number, name, read)) {
    account = read;
    result = Reservation::no_report_left;
    if (has_report_left(read)) {
      report_holds::Hold held;
      held.holder = identity::self();
      held.record = record_number;
      held.name = name;
      held.count = 1;
      hold = report_holds::add(user_file(), held);
      ++read.reports_taken;
      if (write_at(h, record_number, read)) {
        result = Reservation::reserved;
      } else {
        report_holds::drop(user_file(), hold);
        hold = 0;
      }
    }
  }
  dos_file::dos_close(h);
  return result;
}

void settle_report(std::int16_t record_number, std::string_view name, int hold, bool delivered,
                   UserAccount &account) {
  int h = open_locked();
  if (h < 0)
    return;
  if (!delivered)
    take_back(h, record_number, name, 1, account);
  report_holds::drop(user_file(), hold);
  dos_file::dos_close(h);
}

} // namespace accounts
