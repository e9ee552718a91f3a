// What the door makes of PCBoard's files: the reads at start that may end the program,
// the writes at exit, and the caller-log line that the caller may also be shown.
#include "runtime/pcboard_files.h"

#include "common/dos_file.h"
#include "common/pcboard_records.h"
#include "common/short_text.h"
#include "common/waits.h"
#include "runtime/core/call_state.h"
#include "runtime/core/pcboard_io.h"
#include "runtime/display.h"
#include "runtime/startup.h"

namespace pcboard_files {

using pcboard_io::pcb_dat;
using pcboard_io::pcb_sys;
using pcboard_io::ReadState;

namespace {

void wait_seconds(int s) {
  util::delay_ms(s * 1000);
}

// PCBOARD.SYS names nobody: the message, the door batch removed for the entry codes
// that run it again, a short wait, exit code 0; nothing logged or written back.
[[noreturn]] void end_not_logged_in() {
  startup::bios_line("User not logged in or Invalid PCBOARD.SYS!");
  char e = startup::entry_code;
  if (e == '-' || e == 'N' || e == 'R')
    dos_file::dos_delete(startup::door_batch_name.view());
  wait_seconds(2);
  startup::end_program(0);
}

} // namespace

// ---- PCBOARD.SYS ----

void read_pcboard_sys() {
  if (pcboard_io::read_pcboard_sys(startup::pcboard_sys_name.view()) == ReadState::missing)
    startup::open_failed();
  // A caller without a name is no caller: only a local start runs as the sysop, so a
  // blank full name ends the door as an empty record number does.
  if (pcboard_records::no_user_logged_in(pcb_sys) || pcb_sys.full_name.trimmed().empty())
    end_not_logged_in();
  call_state::local_caller = pcb_sys.connect_speed[0] == 'L';
  startup::baud_text = pcb_sys.connect_speed.trimmed();
  startup::ansi_enabled = pcb_sys.graphics_mode == 'Y';
  startup::caller_first_name = pcb_sys.first_name.trimmed();
}

void write_pcboard_sys() {
  pcboard_io::write_pcboard_sys(startup::pcboard_sys_name.view());
}

void release_pcboard_sys() {
  pcboard_io::release_pcboard_sys(startup::pcboard_sys_name.view());
}

// ---- PCBOARD.DAT ----

void read_pcboard_dat() {
  const ReadState s = pcboard_io::read_pcboard_dat(startup::system_dir.view());
  if (s == ReadState::missing)
    startup::open_failed();
  if (s == ReadState::other_version) {
    startup::bios_line("DOOR not tested with this version of PCBoard!");
    startup::bios_line("Expected: " + std::string(pcboard_records::dat_version_line));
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
    startup::open_failed();
  if (s == ReadState::short_record)
    startup::fatal_error_beep("Error reading USER record");
  // The name comes from PCBOARD.SYS, which a local start never reads: it keeps "SYSOP".
  if (!startup::local_start)
    startup::caller_name = pcb_sys.full_name.trimmed();
}

void write_user_record() {
  pcboard_io::write_user_record();
}

// ---- The caller log ----

void write_caller_log(std::string_view text_in, bool shown) {
  ShortText<128> text = text_in;
  if (shown) {
    if (!display::check_more())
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
