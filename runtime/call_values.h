// The runtime's shared values: the command line's and the caller's values that start-up
// and the PCBoard files set and every module reads, and the few states shown to the sysop.
#pragma once

#include "common/short_text.h"

namespace call_values {

// The runtime's version text: 36 characters, written after the program name in
// every $door.err header line.
inline constexpr char version_text[] = "Zelbrim runtime 2.1 12-20-26 PCB 14 ";
static_assert(sizeof(version_text) == 37, "the version text is 36 characters");

// The values in one place; reset() puts each back as at program start.
struct Local {
  ShortText<20> program_name = "Zelvane"; // "Zelvane", then "Zelbrim", then the door's name
  PathText config_file_name;              // parameter 1
  PathText system_dir;                    // parameter 2; "C:\" is kept as "C:"
  char entry_code = '-';                  // first char of parameter 3, '-' when none, 'K' local
  bool local_start = false;               // the last parameter is exactly "LOCAL"
  bool event_ran = false;                 // the log-off moved the event batch into place
  PathText start_dir;                     // current drive and directory at start
  PathText comspec;                       // COMSPEC, empty when not set
  bool debug_enabled = false;             // the debug log is open
  PathText debug_log_name; // "DEBUG.OUT" or "DEBUG<node>.OUT" (set by build_file_names)
  ShortText<8> baud_text;
  ShortText<30> caller_name;
  ShortText<20> caller_first_name;
  bool ansi_enabled = false;
  PathText door_batch_name;
  PathText pcboard_sys_name;
  bool chat_active = false;  // sysop chat: also suspends the time limit and keyboard time-out
  bool printer_echo = false; // every text shown to the caller is also printed
  char activity_code = '0';  // what the caller is doing, on the status line ('0' idle, '7' chat)

  void reset();
  bool operator==(const Local &) const = default;
};
extern Local local;

inline ShortText<20> &program_name = local.program_name;
inline PathText &config_file_name = local.config_file_name;
inline PathText &system_dir = local.system_dir;
inline char &entry_code = local.entry_code;
inline bool &local_start = local.local_start;
inline bool &event_ran = local.event_ran;
inline PathText &start_dir = local.start_dir;
inline PathText &comspec = local.comspec;

inline bool &debug_enabled = local.debug_enabled;
inline PathText &debug_log_name = local.debug_log_name;

// Set while reading the PCBoard files or by a local start.
inline ShortText<8> &baud_text = local.baud_text;
inline ShortText<30> &caller_name = local.caller_name;
inline ShortText<20> &caller_first_name = local.caller_first_name;
inline bool &ansi_enabled = local.ansi_enabled;

// The two names joined once at program start: system_dir + "\$DOOR.BAT" and
// system_dir + "\PCBOARD.SYS".
inline PathText &door_batch_name = local.door_batch_name;
inline PathText &pcboard_sys_name = local.pcboard_sys_name;

// Set by chat_shell, sysop_keys and time_limits; read below them (input, display,
// status_line) without reaching up.
inline bool &chat_active = local.chat_active;
inline bool &printer_echo = local.printer_echo;
inline char &activity_code = local.activity_code;

} // namespace call_values
