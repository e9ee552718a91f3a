// Test support: the one fixture board: PCBOARD.DAT, PCBOARD.SYS, USERS, VELMORAN.CNF,
// accounting records and a small VELMORAN.DB, as bytes or written into a scratch folder.
#pragma once

#include "tests/support/scratch_dir.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

std::string le16(int v);                               // two bytes, low first
std::string padded(std::string_view s, std::size_t n); // cut or blank-filled to n

// How PCBOARD.DAT is laid out around its values.
struct DatShape {
  int lines = 120;                                    // a short file ends after this many
  std::map<int, std::vector<std::string>> comments{}; // comment lines ahead of line n
  std::string filler = "";                            // every line not otherwise given
};
// PCBOARD.DAT: the version line, the sysop's name, USERS, CALLER and LOGOFF in the
// folder, no port, colour 37 on attribute 0; the given lines (1-based) replace these.
std::string pcboard_dat(const std::string &folder, const std::map<int, std::string> &given = {},
                        const DatShape &shape = {});

// The caller as PCBOARD.SYS gives it.
struct Caller {
  std::string connect = "Local"; // "Local": the caller sits at the keyboard
  int record = 2;                // in USERS; -1 writes the text "-1" (nobody logged in)
  std::string first = "JANE";
  std::string full = "JANE DOE";
  int time_allowed = 60;
  int logon_minute = -1; // -1: now
  char graphics = 'N';
  int credit_minutes = 0;
};
std::string pcboard_sys(const Caller &c); // the 128-byte record

// One 400-byte USERS record.
struct PcbUser {
  std::string name;
  int security = 10;
  int page_length = 23;
  char fill = '\0'; // every byte no field here sets
};
std::string users_file(const std::vector<PcbUser> &users);

// One 41-byte accounting record of VELMORAN.USR.
std::string account_record(std::string_view name, int taken, int allowed);

// VELMORAN.CNF's seven lines.
struct DoorConfig {
  std::string work_dir;
  std::string user_file = "VELMORAN.USR";
  int security = 0;
  int max_report = 0;
  bool equipment = false; // offer the equipment list
};
std::string velmoran_cnf(const DoorConfig &c);

// A board in a scratch folder: the door's folder (VELMORAN.CNF, VELMORAN.DB), the PCBoard
// system folder pcb/ and the door's working folder work/.
struct Board {
  ScratchDir scratch;
  std::string dir, pcb, work;

  explicit Board(const std::string &prefix = "velm-board");

  void write_dat(const std::map<int, std::string> &given = {}) const; // folder: pcb
  std::string sys_bytes(const Caller &c) const { return pcboard_sys(c); }
  void write_sys(const Caller &c) const;
  void write_users(const std::vector<PcbUser> &users) const;
  void write_config(int security, int max_report, std::string work_dir = "") const;
  // VELMORAN.DB: a real archive (made by zip) holding the manufacturer list A.0.
  void write_db() const;
  // A whole board for the caller: the sysop and the caller in USERS.
  void write_all_files(const Caller &c, int security = 0, int max_report = 0) const;
};

} // namespace test_support
