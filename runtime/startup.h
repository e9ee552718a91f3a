// The runtime's frame: start-up values, runtime_start, runtime_exit and the log-off
// sequence, the one fatal-error path, the error trap and the debug log.
#pragma once

#include "common/short_text.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace startup {

// The runtime's version text: 36 characters, written after the program name in
// every $door.err header line.
inline constexpr char version_text[] = "Zelbrim runtime 2.1 12-20-26 PCB 14 ";
static_assert(sizeof(version_text) == 37, "the version text is 36 characters");

// ---- Runtime values other modules read (set at start-up and while reading the
// ---- PCBoard files); the line's own values are in runtime/core/call_state ----
// The module's values in one place: reset() puts each back as at program start.
struct Values {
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
};
extern Values values;
void reset();

inline ShortText<20> &program_name = values.program_name;
inline PathText &config_file_name = values.config_file_name;
inline PathText &system_dir = values.system_dir;
inline char &entry_code = values.entry_code;
inline bool &local_start = values.local_start;
inline bool &event_ran = values.event_ran;
inline PathText &start_dir = values.start_dir;
inline PathText &comspec = values.comspec;

inline bool &debug_enabled = values.debug_enabled;
inline PathText &debug_log_name = values.debug_log_name;

// Set while reading the PCBoard files or by a local start.
inline ShortText<8> &baud_text = values.baud_text;
inline ShortText<30> &caller_name = values.caller_name;
inline ShortText<20> &caller_first_name = values.caller_first_name;
inline bool &ansi_enabled = values.ansi_enabled;

// The two names joined once at program start: system_dir + "\$DOOR.BAT" and
// system_dir + "\PCBOARD.SYS".
inline PathText &door_batch_name = values.door_batch_name;
inline PathText &pcboard_sys_name = values.pcboard_sys_name;

// The command line as given (without the program's own name).
int param_count();
std::string_view param(int n); // 1-based; empty past the end

// Program start, before the door's code runs: zeroes the runtime's records,
// takes the command-line values, joins the two file names, reads COMSPEC and sets
// the accounting clock. Installs the error trap (fatal signals and run-time I/O
// errors), the disconnect signals (SIGHUP, SIGPIPE, SIGTERM: the call ends) and
// end_program as the run-time error path's halt (a failed memory allocation).
void runtime_init(int argc, const char *const *argv);

// Brings the call up: usage check, PCBoard files (or a local call), port,
// carrier, status line, file names, debug log, event check. Does not return when
// the command line is wrong, no user is logged in or a needed file is missing.
void runtime_start();

// Ends the call: log-off when the runtime ended it, the USERS record and
// PCBOARD.SYS written back, the port closed; exit code 0.
[[noreturn]] void runtime_exit();

// The log-off sequence (minutes, log-off file, "Thanks for calling", caller-log
// line, the scheduled event).
void show_logoff();

// The one fatal-error path: $door.err, the caller log, $DOOR.BAT, the 15-second
// wait that a key at the local keyboard cuts short; exit code 99.
[[noreturn]] void fatal_error(std::string_view message);
// Two BELs and a line end on the local screen, then fatal_error("Error: " + message).
[[noreturn]] void fatal_error_beep(std::string_view message);
// fatal_error_beep("Can't open: " + the file layer's last file name).
[[noreturn]] void open_failed();

// The error trap: turns a run-time error into "Runtime error: N PC=SSSS:OOOO"
// (cut to 128 characters) through fatal_error. The file layer's run-time I/O errors
// come here; the fatal signals take fault_report's async-signal-safe path instead.
[[noreturn]] void runtime_error_trap(int error_number, std::uint16_t segment, std::uint16_t offset);
// The message the trap composes (without ending the program).
std::string runtime_error_text(int error_number, std::uint16_t segment, std::uint16_t offset);

// Reads the interface line (first line of the door configuration) on a normal start.
void read_interface_line();
// Sets up a call at the local keyboard (the LOCAL parameter).
void start_local_mode();

// The debug log: open appends to debug_log_name (or creates it) and sets
// debug_enabled; close does nothing unless it is open.
void debug_log_open();
void debug_log_close();
// Copies text (no line end added) into the debug log while it is open; a write
// failure is a run-time I/O error.
void debug_log_write(std::string_view text);

// Writes a line (text, then a line end) or a bare text to the local screen only
// (the bios_screen of the runtime's messages).
void bios_line(std::string_view text);
void bios_text(std::string_view text);

// ---- Notes for the sysop ----
// What the sysop needs to put a failed start right: the whole path, the reason, the fix.
// Never sent to the caller: kept until the program ends, then written on standard error
// once the local screen has given the terminal back (and only when standard error cannot
// reach a caller); a fatal error also records them in $door.err and shows them on the
// local screen.
void sysop_note(std::string_view text);
// The note of a file that cannot be opened: its whole host path and the reason, and its
// folder when that is missing.
std::string open_failure_note(std::string_view dos_name, int dos_error);
// The notes given so far (for the tests).
const std::vector<std::string> &sysop_notes();

// Ends the process with the exit code after putting back what the program set:
// the local terminal, the port and its line settings, the debug log. Every exit
// path of velmoran goes through here.
[[noreturn]] void end_program(int exit_code);

} // namespace startup
