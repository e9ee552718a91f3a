// DOOR.SYS in its 31-line and 52-line forms: the lines checked and read, and the
// PCBoard values they give.
#pragma once

#include "convert/pcbconv.h"
#include "platform/clock/clock.h"

#include <string>
#include <vector>

namespace doorsys {

struct DoorSys {
  int form = 31;                      // 52 when the file has the 52 lines of the longer form
  char port_digit = '0';              // line 1 "COMn:" ("COM0:" is a local caller)
  std::string baud;                   // line 2, before its first blank
  int node = 0;                       // line 4
  std::string name;                   // line 10
  std::string city;                   // 11
  std::string home_phone, data_phone; // 12, 13
  std::string password;               // 14
  int security = 0;                   // 15
  long times_on = 0;                  // 16
  std::string last_date;              // 17: MM/DD/YY (or MM/DD/YYYY)
  int minutes = 0;                    // 19
  char graphics = 'N';                // 20: GR 'Y', 7E '7', NG 'N'
  int page_length = 23;               // 21
  std::string expiration;             // 25
  long uploads = 0, downloads = 0;    // 28, 29
  long kb_today = 0;                  // 30
  // The 52-line form only:
  std::string sysop_name;                  // 35
  std::string event_time;                  // 37
  std::string logon_time;                  // 44
  std::string last_time;                   // 45
  long kb_uploaded = 0, kb_downloaded = 0; // 48, 49
};

// Checks and reads the lines; gives "" or what is wrong, naming the line.
std::string parse(const std::vector<std::string> &lines, DoorSys &out);

// The PCBoard values; the 31-line form's caller logged on now.
pcbconv::CallerFiles caller_files(const DoorSys &d, pc_clock::TimeOfDay now);

} // namespace doorsys
