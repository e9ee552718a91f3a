// What the door makes of PCBoard's files: the reads at start that may end the program,
// the writes at exit, and the caller-log line that the caller may also be shown.
#include "runtime/pcboard_files.h"

#include "common/dos_file.h"
#include "common/pcboard_records.h"
#include "common/short_text.h"
#include "common/waits.h"
#include "platform/screen/local_screen.h"
#include "runtime/call_values.h"
#include "runtime/core/call_state.h"
#include "runtime/core/pcboard_io.h"
#include "runtime/display.h"

#include <cstdlib>

namespace pcboard_files {

using pcboard_io::pcb_dat;
using pcboard_io::pcb_sys;
using pcboard_io::ReadState;

Local local;

void Local::reset() {
  *this = Local{};
}

namespace {

// The ends that start-up owns; without its hooks the program ends at once.
[[noreturn]] void end_program(int exit_code) {
  if (local.hooks.end_program)
    local.hooks.end_program(exit_code);
  std::exit(exit_code);
}
[[noreturn]] void open_failed() {
  if (local.hooks.open_failed)
    local.hooks.open_failed();
  std::exit(99);
}
[[noreturn]] void fatal_error_beep(std::string_view message) {
  if (local.hooks.fatal_error_beep)
    local.hooks.fatal_error_beep(message);
  std::exit(99);
}

void wait_seconds(int s) {
  util::delay_ms(s * 1000);
}

// PCBOARD.SYS names nobody: the message, the door batch removed for the entry codes
// that run it again, a short wait, exit code 0; nothing logged or written back.
[[noreturn]] void end_not_logged_in() {
  local_screen::bios_write_line("User not logged in or Invalid PCBOARD.SYS!");
  char e = call_values::entry_code;
  if (e == '-' || e == 'N' || e == 'R')
    dos_file::dos_delete(call_values::door_batch_name.view());
  wait_seconds(2);
  end_program(0);
}

} // namespace

// ---- PCBOARD.SYS ----

void read_pcboard_sys() {
  if (pcboard_io::read_pcboard_sys(call_values::pcboard_sys_name.view()) == ReadState::missing)
    open_failed();
  // A caller without a name is no caller: only a local start runs as the sysop, so a
  // blank full name ends the door as an empty record number does.
  if (pcboard_records::no_user_logged_in(pcb_sys) || pcb_sys.full_name.trimmed().empty())
    end_not_logged_in();
  call_state::local_caller = pcb_sys.connect_speed[0] == 'L';
  call_values::baud_text = pcb_sys.connect_speed.trimmed();
  call_values::ansi_enabled = pcb_sys.graphics_mode == 'Y';
  call_values::caller_first_name = pcb_sys.first_name.trimmed();
}

void write_pcboard_sys() {
  pcboard_io::write_pcboard_sys(call_values::pcboard_sys_name.view());
}

void release_pcboard_sys() {
  pcboard_io::release_pcboard_sys(call_values::pcboard_sys_name.view());
}

// ---- PCBOARD.DAT ----

void read_pcboard_dat() {
  const ReadState s = pcboard_io::read_pcboard_dat(call_values::system_dir.view());
  if (s == ReadState::missing)
    open_failed();
  if (s == ReadState::other_version) {
    local_screen::bios_write_line("DOOR not tested with this version of PCBoard!");
    local_screen::bios_write_line("Expected: " + std::string(pcboard_records::dat_version_line));
    wait_seconds(2);
  }
  // A caller at the keyboard uses no port, whatever the communications line names.
  call_state::com_port_index =
      call_state::local_caller ? -1 : pcboard_records::com_port_index_of(pcb_dat.comm_port.view());
  display::set_default_colour(pcb_dat.default_attribute_code.view(),
                              pcb_dat.default_colour_code.view());
  call_state::strip_high_bit = pcb_sys.graphics_mode == '7';
}

std::string default_colour_entry() {
  ShortText<8> entry = pcb_dat.default_attribute_code + ";" + pcb_dat.default_colour_code.str();
  return entry.str();
}

// ---- The caller's USERS record ----

void read_user_record() {
  const ReadState s = pcboard_io::read_user_record();
  if (s == ReadState::missing)
    open_failed();
  if (s == ReadState::short_record)
    fatal_error_beep("Error reading USER record");
  // The name comes from PCBOARD.SYS, which a local start never reads: it keeps "SYSOP".
  if (!call_values::local_start)
    call_values::caller_name = pcb_sys.full_name.trimmed();
}

void write_user_record() {
  pcboard_io::write_user_record();
}

// ---- The caller log ----

void write_caller_log(std::string_view text_in, bool shown) {
  ShortText<128> text = text_in;
  if (shown) {
    if (!local.hooks.check_more || !local.hooks.check_more())
      display::display_text(display::white_code().view());
    std::string_view rest = text.view().substr(text.size() < 6 ? text.size() : 6);
    display::display_line(rest.substr(0, 64));
  }
  if (pcboard_records::flag_on(pcb_sys.printer_flag))
    pcboard_io::print_text("    " + text.str() + "\r\n");
  pcboard_io::append_caller_log(text.view());
}

void log_line(std::string_view text, bool shown) {
  write_caller_log("      " + std::string(text), shown);
}

} // namespace pcboard_files
