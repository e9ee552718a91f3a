// The accounting file (VELMORAN.USR): 41-byte records of each caller's report quota,
// shared by every node; record operations and locked read-change-write steps.
#pragma once

#include "common/short_text.h"

#include <cstdint>
#include <optional>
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

// True while the account may take another report: fewer taken than allowed, or unlimited.
bool has_report_left(const UserAccount &account);

// ---- Steps for nodes that share the file ----
// Each step below reads, changes and writes under one exclusive lock on one open
// handle, so that no node's change is lost to another's and no decision rests on
// a count that another node has changed since.

// Creates the file when it is missing, never emptying one that is there (another
// node may just have made it and added to it). A file without any bytes gets first
// as its first record, so that it is first whichever node made the file.
void create_user_file(const UserAccount &first);

// find_user for wanted and, when it finds nothing and add is given, append_user of
// *add, as one step (after giving back the reports of doors that died before judging
// their transfer, as reserve_report does): two nodes adding the same caller at once make one
// record. account gets the record found, or *add. The record number; 0 when nothing was found and
// nothing added. A file that cannot be opened for writing is searched (and appended to) by the
// plain operations.
std::int16_t find_or_append_user(std::string_view wanted, const UserAccount *add,
                                 UserAccount &account);

// Reads record into account when it still holds name (it may have been deleted and
// reused meanwhile); false, account unchanged, otherwise.
bool read_user(std::int16_t record, std::string_view name, UserAccount &account);

// velmedit's Add as one step: when no record holds wanted, add is written into the first
// free slot (a record with an empty name) or, with none, after the last record. found
// tells which happened; account gets the record found, or add. The record number; 0
// when nothing was found and nothing could be written. A file that cannot be opened for
// writing is searched (and appended to) by the plain operations.
std::int16_t add_user_in_free_slot(std::string_view wanted, const UserAccount &add,
                                   UserAccount &account, bool &found);
// The counts the sysop typed in velmedit's Modify; a count left as shown is empty.
struct TypedCounts {
  std::optional<std::int16_t> reports_taken;
  std::optional<std::int16_t> reports_allowed;
};
enum class Modification {
  written,
  not_found,   // no record holds the name any more: nothing written
  not_written, // the file cannot be opened for writing, or the write failed
};
// velmedit's Modify as one step: the record is found again by name (the first that holds
// it, as the door finds it), the typed counts replace its own and every count left as
// shown keeps what the file holds now, so that a report a node counted since the editor
// read the record is not lost. account gets the record as written.
Modification modify_user(std::string_view name, const TypedCounts &typed, UserAccount &account);
// Frees record when it still holds name: the name emptied, the two counts as the lock
// finds them. False, nothing written, otherwise.
bool free_user(std::int16_t record, std::string_view name);

enum class Reservation {
  reserved,       // one report counted in the record
  no_report_left, // the count read under the lock leaves none
  not_found,      // the record no longer holds the name
  no_file,        // the file cannot be opened for writing: nothing read or written
};
// Counts one report for name at record before the report is made, when the count
// read under the lock leaves one: two nodes can never both take the last report.
// account gets the record as read, before the count. The count is also held in the
// side file (report_holds) under this process's identity, so that a door that dies
// before judging its transfer leaves nothing charged: hold gets the slot, 0 when the
// side file cannot be written (the count is then this run's to take back).
Reservation reserve_report(std::int16_t record, std::string_view name, UserAccount &account,
                           int &hold);
// Judges a reserved report in one locked step: delivered, the count stays and the hold
// goes; otherwise the count is taken back (never below 0, keeping what other nodes
// counted meanwhile) and the hold goes. account gets the record as written when a count
// was taken back; nothing changes in a record that no longer holds name.
void settle_report(std::int16_t record, std::string_view name, int hold, bool delivered,
                   UserAccount &account);
} // namespace accounts
