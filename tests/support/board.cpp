// Test support: every field sits at its offset in the real record (PCBOARD.SYS 128 bytes,
// USERS 400, an account 41); when zip fails the board gets a VELMORAN.DB the door refuses.
#include "tests/support/board.h"

#include "tests/support/process.h"

#include <cstdio>
#include <ctime>
#include <filesystem>

namespace test_support {

// Keeps the low 16 bits: 300 (0x012C) becomes 2C 01, and -1 becomes FF FF. The braces build a
// string of exactly two chars, so zero bytes are kept.
std::string le16(int v) {
  return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)};
}

// The result has exactly n bytes, which the fixed-offset replaces below rely on: "JANE" at 15
// gains eleven blanks, a longer name loses its tail.
std::string padded(std::string_view s, std::size_t n) {
  std::string out(s.substr(0, n));
  out.resize(n, ' ');
  return out;
}

std::string pcboard_dat(const std::string &folder, const std::map<int, std::string> &given,
                        const DatShape &shape) {
  std::vector<std::string> l(120, shape.filler);
  l[0] = "*** PCBoard Version 14.0 data file ***";
  l[1] = "THE SYSOP";
  l[28] = folder + "/USERS";
  l[29] = folder + "/CALLER";
  l[46] = folder + "/LOGOFF";
  l[51] = "NONE";
  l[109] = "37";
  l[110] = "0";
  // Keys must be 1 or more, since n - 1 is the index.
  for (const auto &[n, text] : given) {
    if (std::size_t(n) > l.size())
      l.resize(std::size_t(n), shape.filler);
    l[std::size_t(n - 1)] = text;
  }
  l.resize(std::size_t(shape.lines), shape.filler);
  std::string out;
  for (std::size_t n = 1; n <= l.size(); ++n) {
    if (const auto c = shape.comments.find(int(n)); c != shape.comments.end())
      for (const std::string &comment : c->second)
        out += comment + "\r\n";
    out += l[n - 1] + "\r\n";
  }
  return out;
}

std::string pcboard_sys(const Caller &c) {
  // Each replace puts in as many bytes as it takes out; a different length would shift every later
  // field.
  std::string b(128, ' ');
  b.replace(0, 2, "-1");
  b[11] = c.graphics;
  b.replace(13, 5, "19200");
  b.replace(18, 5, padded(c.connect, 5));
  // The text is the bytes 2D 31, where le16(-1) would give FF FF.
  b.replace(23, 2, c.record < 0 ? std::string("-1") : le16(c.record));
  b.replace(25, 15, padded(c.first, 15));
  int minute = c.logon_minute;
  // Only a negative minute reads the clock; 0 stays midnight.
  if (minute < 0) {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm); // callers on several threads at once
    minute = tm.tm_hour * 60 + tm.tm_min;
  }
  b.replace(52, 2, le16(minute));
  b.replace(54, 2, le16(0));
  char hhmm[8];
  // The hour wraps in the text alone: minute 1500 prints 01:00, while offset 52 holds 1500.
  std::snprintf(hhmm, sizeof hhmm, "%02d:%02d", minute / 60 % 24, minute % 60);
  b.replace(56, 5, hhmm);
  b.replace(61, 2, le16(c.time_allowed));
  b.replace(76, 4, le16(0) + le16(c.credit_minutes));
  b.replace(84, 25, padded(c.full, 25));
  return b;
}

std::string users_file(const std::vector<PcbUser> &users) {
  std::string out;
  for (const PcbUser &u : users) {
    std::string r(400, u.fill);
    r.replace(0, 25, padded(u.name, 25));
    r[107] = char(u.security);
    r[110] = char(u.page_length);
    out += r;
  }
  return out;
}

// A length byte, then the name from offset 1. The name may have at most 36 characters, as the
// counters start at 37.
std::string account_record(std::string_view name, int taken, int allowed) {
  std::string r(41, '\0');
  r[0] = char(name.size());
  r.replace(1, name.size(), name);
  r.replace(37, 2, le16(taken));
  r.replace(39, 2, le16(allowed));
  return r;
}

std::string velmoran_cnf(const DoorConfig &c) {
  return "BIOS\r\n" + c.work_dir + "\r\n" + c.user_file + "\r\n" + std::to_string(c.security) +
         "\r\n" + std::to_string(c.max_report) + "\r\nVELMORAN.LOG\r\n" +
         (c.equipment ? "Y" : "N") + "\r\n";
}

Board::Board(const std::string &prefix) : scratch(prefix) {
  dir = scratch.root;
  pcb = dir + "/pcb";
  work = dir + "/work";
  std::error_code ec;
  std::filesystem::create_directories(pcb, ec);
  std::filesystem::create_directories(work, ec);
}

void Board::write_dat(const std::map<int, std::string> &given) const {
  write_file(pcb + "/PCBOARD.DAT", pcboard_dat(pcb, given));
}

void Board::write_sys(const Caller &c) const {
  write_file(pcb + "/PCBOARD.SYS", pcboard_sys(c));
}

void Board::write_users(const std::vector<PcbUser> &users) const {
  write_file(pcb + "/USERS", users_file(users));
}

void Board::write_config(int security, int max_report, std::string work_dir) const {
  write_file(dir + "/VELMORAN.CNF", velmoran_cnf({.work_dir = work_dir.empty() ? work : work_dir,
                                                  .security = security,
                                                  .max_report = max_report}));
}

void Board::write_db() const {
  write_file(work + "/A.0", "ACME MOTORS\r\n");
  // Running inside work stores the entry as plain A.0, with no folder in its name.
  const Outcome zipped = run({.argv = {"zip", "-q", dir + "/VELMORAN.DB", "A.0"}, .cwd = work});
  std::error_code ec;
  std::filesystem::remove(work + "/A.0", ec);
  // The status is -1 when zip cannot be started, so a missing zip also ends here.
  if (zipped.status != 0)
    write_file(dir + "/VELMORAN.DB", "not an archive");
}

void Board::write_all_files(const Caller &c, int security, int max_report) const {
  write_dat();
  write_sys(c);
  // The caller comes second, matching Caller's default record of 2; another c.record does not move
  // the entry.
  write_users({{"SYSOP", 100}, {c.full, 10}});
  write_config(security, max_report);
  write_db();
}

} // namespace test_support
