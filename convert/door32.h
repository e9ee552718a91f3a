// DOOR32.SYS: its 11 lines checked and read, the PCBoard values they give, and the one
// line that tells the start script which endpoint the door's COM1 is (ENDPOINT.TXT).
#pragma once

#include "convert/pcbconv.h"
#include "platform/clock/clock.h"

#include <string>
#include <vector>

namespace door32 {

enum class CommType { local = 0, serial = 1, telnet = 2 };

struct Door32 {
  CommType comm = CommType::local; // line 1
  long handle = 0;                 // line 2: the inherited descriptor
  std::string baud;                // line 3
  std::string bbs_id;              // line 4
  std::string real_name;           // line 6 (line 7, the handle, when it is empty)
  int security = 0;                // line 8, at most 255
  int minutes = 0;                 // line 9 (a value above 1440 is seconds)
  int emulation = 0;               // line 10: 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 all
  int node = 0;                    // line 11
};

// Checks and reads the lines; gives "" or what is wrong, naming the line.
std::string parse(const std::vector<std::string> &lines, Door32 &out);

// The PCBoard values: COM1 for a serial or telnet caller, logon now.
pcbconv::CallerFiles caller_files(const Door32 &d, pc_clock::Date today, pc_clock::TimeOfDay now);

// The endpoint line for the start script: "COM1=fd:N" (serial), "COM1=telnet:N"
// (telnet), or "" for a local caller. Digits only after the colon.
std::string endpoint_line(const Door32 &d);

// Writes ENDPOINT.TXT in the current directory: the endpoint line and LF, or an empty
// file for a local caller. A failure is a run-time I/O error.
void write_endpoint_file(const Door32 &d);

inline constexpr const char *endpoint_file_name = "ENDPOINT.TXT";

} // namespace door32
