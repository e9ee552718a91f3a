// The three PCBoard files pcbconv writes for the door: the values they are built from,
// the 150 lines of PCBOARD.DAT, the one USER record and PCBOARD.SYS, and their writes.
#pragma once

#include "common/pcboard_records.h"
#include "convert/dorinfo.h"
#include "convert/exitinfo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pcbconv {

// Everything the three files take from the drop files; each reader fills it.
struct CallerFiles {
  // PCBOARD.DAT
  std::string sysop_name; // line 2
  char port_digit = '0';  // line 52: '0' writes "NONE", else "COMn:"
  std::string speed;      // line 53; PCBOARD.SYS 13
  std::string bbs_name;   // line 94
  std::string event_time; // line 113; PCBOARD.SYS 112
  int node = 0;           // above 0: lines 90-91 name the network node
  // USER
  std::string full_name; // USER 0, PCBOARD.SYS 84
  std::string city;
  std::string password; // USER 49, PCBOARD.SYS 40
  std::string data_phone, home_phone;
  std::string date_digits;       // 87 and 101: YYMMDD
  std::string expiration_digits; // 185: YYMMDD
  std::string last_time;         // 93
  std::uint8_t security = 40;    // 107 and 191
  std::uint16_t times_on = 0;
  std::uint8_t page_length = 0;
  std::uint16_t uploads = 0, downloads = 0;
  std::int32_t kb_today = 0, kb_uploaded = 0, kb_downloaded = 0;
  // PCBOARD.SYS
  std::string first_name;
  bool local = false;     // "Local" as the connect speed
  char graphics = 'N';    // 'Y', 'N' or '7'
  std::string logon_time; // HH:MM; gives logon_minutes
  std::int16_t minutes = 0;
  bool event_flag = false;
};

// The values of DORINFO1.DEF and EXITINFO.BBS.
CallerFiles from_dorinfo(const dorinfo::DorInfo &d, const exitinfo::ExitInfo &e);

std::vector<std::string> dat_lines(const CallerFiles &c); // 150 lines, no line ends
pcboard_records::PcbUserRecord user_record(const CallerFiles &c);
pcboard_records::PcbSysRecord sys_record(const CallerFiles &c);

// Writes PCBOARD.DAT, USER and PCBOARD.SYS in the current directory, in that order,
// each replacing an existing file (found in any letter case). The first failure is a
// run-time I/O error (io_error::raise); the files written before it stay.
void write_files(const CallerFiles &c);

} // namespace pcbconv
