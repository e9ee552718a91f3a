// What the door makes of PCBoard's files: the reads at start that may end the program,
// the writes at exit, and the caller-log line that the caller may also be shown.
#pragma once

#include <string>
#include <string_view>

namespace pcboard_files {

// What the reads and the caller log reach above this module, installed by start-up.
// Unset: no pause before a shown log line, and a failure ends the program at once.
struct Hooks {
  bool (*check_more)() = nullptr;                       // the pager's pause
  void (*open_failed)() = nullptr;                      // a needed file cannot be opened
  void (*fatal_error_beep)(std::string_view) = nullptr; // the fatal-error path
  void (*end_program)(int exit_code) = nullptr;         // the program's end
  bool operator==(const Hooks &) const = default;
};

struct Local {
  Hooks hooks;
  void reset();
  bool operator==(const Local &) const = default;
};
extern Local local;

// ---- Reading and writing at start and exit ----
void read_pcboard_sys();    // may end the program (no one or no name: exit 0; missing: 99)
void read_pcboard_dat();    // missing: open_failed; another version: a warning, then on
void read_user_record();    // sets caller_name (not on a local start); short: fatal
void write_user_record();   // silent when the file cannot be opened
void write_pcboard_sys();   // never creates the file; silent when it cannot be opened
void release_pcboard_sys(); // bytes 9-127 blanked, then written

// The entry 0 of the colour table that PCBOARD.DAT gives: attribute ";" colour,
// cut to 8 characters (for example "0;37").
std::string default_colour_entry();

// ---- The caller log ----
// Appends one 64-byte line (text cut or padded to 62, CR LF) to the caller log; shown:
// also to the caller (from the 7th character on). Copies to the printer when
// printer_flag is on.
void write_caller_log(std::string_view text, bool shown);
// write_caller_log with six spaces in front of the text.
void log_line(std::string_view text, bool shown);

} // namespace pcboard_files
