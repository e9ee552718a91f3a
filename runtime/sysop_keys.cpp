// The sysop's function and Alt keys at the local keyboard, and the printer copy flag.
#include "runtime/sysop_keys.h"

#include "common/pcboard_records.h"
#include "platform/process/memory_use.h"
#include "platform/screen/keys.h"
#include "platform/screen/local_screen.h"
#include "runtime/call_values.h"
#include "runtime/chat_shell.h"
#include "runtime/core/call_state.h"
#include "runtime/core/pcboard_io.h"
#include "runtime/debug_log.h"
#include "runtime/display.h"
#include "runtime/input.h"
#include "runtime/pcboard_files.h"
#include "runtime/status_line.h"
#include "runtime/time_limits.h"

#include <string>

namespace sysop_keys {

namespace {

using pcboard_io::pcb_sys;
namespace scan = keys::scan;

// These flags are two-character text, "-1" for on and " 0" for off. Only the first character is
// tested, so anything not starting with a minus turns on.
void toggle_pcb_flag(pcboard_records::PcbFlag &f) {
  f.set(f[0] == '-' ? " 0" : "-1");
}
void toggle_sysop_flag(char letter) {
  // One field holds either letter, so X and N exclude each other: with X set, Alt-N replaces it
  // with N, and a second Alt-N clears it to a space.
  pcb_sys.sysop_flag = pcb_sys.sysop_flag == letter ? ' ' : letter;
}

void log_caller_off() {
  // Does not end the program itself: the flag makes the runtime's exit treat the call as lost and
  // log the caller off.
  call_state::call_lost = true;
  display::new_line();
  pcboard_files::log_line("Automatic Disconnect Completed!", true);
}

void chat() {
  chat_shell::sysop_chat();
  input::stuff_return();
  display::cancel();
}

// The memory line on the sysop's screen only: what the process holds in memory now and
// the most it has held, as the kernel counts them.
void memory_report() {
  const memory_use::MemoryUse m = memory_use::current();
  local_screen::bios_write_line("Memory: " + std::to_string(m.resident_kb) + "k / peak " +
                                std::to_string(m.peak_kb) + "k");
}

void debug_log_toggle() {
  // The flag is only read here, so the toggle depends on open and close keeping it current.
  if (call_values::debug_enabled)
    debug_log::close();
  else
    debug_log::open();
}

struct KeyAction {
  std::uint8_t scan;
  // Null for keys that only change the view; as a plain function pointer it accepts only lambdas
  // without captures.
  void (*act)();
  int kind; // the status line drawn afterwards
};

// The first matching row wins, so a scan code belongs here once. Up and down pass 300 and -300
// seconds, the five minutes named on the help row.
const KeyAction key_table[] = {
    {scan::alt_i, chat_shell::select_input_file, status_line::normal},
    {scan::alt_p, [] { call_values::printer_echo = !call_values::printer_echo; },
     status_line::normal},
    {scan::alt_f, debug_log_toggle, status_line::normal},
    {scan::alt_x, [] { toggle_sysop_flag('X'); }, status_line::normal},
    {scan::alt_b, memory_report, status_line::normal},
    {scan::alt_n, [] { toggle_sysop_flag('N'); }, status_line::normal},
    {scan::f3, [] { toggle_pcb_flag(pcb_sys.printer_flag); }, status_line::normal},
    {scan::f4, [] { toggle_pcb_flag(pcb_sys.page_bell_flag); }, status_line::normal},
    {scan::f5, chat_shell::dos_shell, status_line::normal},
    {scan::f7, [] { toggle_pcb_flag(pcb_sys.caller_alarm_flag); }, status_line::normal},
    {scan::f8, log_caller_off, status_line::normal},
    {scan::f9, [] { toggle_pcb_flag(pcb_sys.display_flag); }, status_line::normal},
    {scan::f10, chat, status_line::normal},
    {scan::up, [] { time_limits::adjust_credit(300); }, status_line::normal},
    {scan::down, [] { time_limits::adjust_credit(-300); }, status_line::normal},
    {scan::home, nullptr, status_line::help},
    {scan::page_up, nullptr, status_line::conferences},
    {scan::page_down, nullptr, status_line::caller_details},
};

} // namespace

void read_sysop_key() {
  sysop_key(local_screen::read_key());
}

void sysop_key(std::uint8_t scan_code) {
  int kind = status_line::normal;
  // The ten shifted function keys have consecutive codes, so the difference is a macro index from
  // 0 to 9. The assignment replaces any type-ahead still waiting.
  if (scan_code >= scan::shift_f1 && scan_code <= scan::shift_f10) {
    // A stored text typed into the caller's input as if keyed.
    input::type_ahead = pcboard_io::pcb_dat.sysop_macros[scan_code - scan::shift_f1] + "\r";
  } else {
    // A key not in the table does nothing but leave kind at normal, which also takes the sysop out
    // of the help or conference view.
    for (const KeyAction &k : key_table) {
      if (k.scan != scan_code)
        continue;
      if (k.act)
        k.act();
      kind = k.kind;
      break;
    }
  }
  // Drawn after the action so the rows show its result; for F9 this redraw is what blanks the
  // screen or brings the rows back.
  status_line::draw_status_line(kind);
}

} // namespace sysop_keys
