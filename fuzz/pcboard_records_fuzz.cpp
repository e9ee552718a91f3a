// Fuzz target: PCBOARD.SYS (128 bytes), the USERS record (400 bytes) and the accounting
// file's 41-byte record decoded from any bytes; the PCBoard records carry every byte back.
#include "common/accounts.h"
#include "common/pcboard_records.h"
#include "fuzz/fuzz_support.h"

#include <cstring>

// Reads the same leading input bytes as three kinds of record in turn, decoding and re-encoding
// each. The two PCBoard records must come back byte for byte, the account only field for field.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace pcboard_records;
  std::uint8_t sys[pcb_sys_size] = {}, user[pcb_user_size] = {}, out[pcb_user_size];
  // Short input keeps the zeros behind it and long input is cut: 130 bytes fill sys with the first
  // 128 and leave the last 270 of user zero.
  std::memcpy(sys, data, std::min(size, pcb_sys_size));
  std::memcpy(user, data, std::min(size, pcb_user_size));

  PcbSysRecord s = decode_pcb_sys(sys);
  no_user_logged_in(s);
  (void)s.full_name.trimmed();
  // The buffer fits the larger USERS record, so only its first pcb_sys_size bytes are compared
  // here.
  encode_pcb_sys(s, out);
  fuzz_support::check(std::memcmp(sys, out, pcb_sys_size) == 0, "PCBOARD.SYS round trip");

  PcbUserRecord u = decode_pcb_user(user);
  (void)u.user_name.trimmed();
  encode_pcb_user(u, out);
  fuzz_support::check(std::memcmp(user, out, pcb_user_size) == 0, "USERS record round trip");

  unsigned char record[accounts::record_size] = {};
  std::memcpy(record, data, std::min(size, std::size_t(accounts::record_size)));
  accounts::UserAccount a;
  accounts::decode_account(record, a);
  unsigned char again[accounts::record_size];
  accounts::encode_account(a, again);
  accounts::UserAccount b;
  accounts::decode_account(again, b);
  // Compares decoded fields, not raw bytes, so record and again may differ in bytes that decoding
  // ignores.
  fuzz_support::check(a.name.view() == b.name.view() && a.reports_taken == b.reports_taken &&
                          a.reports_allowed == b.reports_allowed,
                      "an account reads back as written");
  return 0;
}
