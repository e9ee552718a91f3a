// The runtime's frame: runtime_start, runtime_exit and the log-off sequence, the one
// fatal-error path, the error trap and the hooks that connect the modules below.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace startup {

// The values start-up sets and every module reads are in runtime/call_values.

// The module's own values: reset() puts each back as at program start.
struct Local {
  std::vector<std::string> params; // the command line, without the program's own name
  bool in_fatal_error = false;     // a failure while reporting one ends at once
  bool ending = false;             // end_program is putting things back
  std::vector<std::string> notes;  // the sysop's notes so far

  void reset();
  bool operator==(const Local &) const = default;
};
extern Local local;

// Connects the modules below start-up to the ones above them: the display's keyboard
// poll and carrier check, input's sysop key and input file, the pager's flagged files,
// the PCBoard files' pause and failures, halt_program's end. runtime_init calls it; a
// test fixture that skips runtime_init calls it after runtime_reset::reset_all.
void install_hooks();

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
