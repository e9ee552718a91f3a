// One way out: every end goes through end_program, a failure inside fatal_error ends at
// once, and a fault the kernel raised takes the async-signal-safe path, never the heap.
#include "runtime/startup.h"

#include "common/dates.h"
#include "common/dos_file.h"
#include "common/environment.h"
#include "common/io_error.h"
#include "common/numbers.h"
#include "common/paths.h"
#include "common/pcboard_records.h"
#include "common/text_file.h"
#include "common/texts.h"
#include "common/waits.h"
#include "platform/clock/clock.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/host_file.h"
#include "platform/port/endpoints.h"
#include "platform/process/signals.h"
#include "platform/screen/console_link.h"
#include "platform/screen/local_screen.h"
#include "runtime/call_values.h"
#include "runtime/chat_shell.h"
#include "runtime/core/call_state.h"
#include "runtime/core/pcboard_io.h"
#include "runtime/core/port.h"
#include "runtime/debug_log.h"
#include "runtime/display.h"
#include "runtime/fault_report.h"
#include "runtime/input.h"
#include "runtime/line_watch.h"
#include "runtime/macros.h"
#include "runtime/outside.h"
#include "runtime/pager.h"
#include "runtime/pcboard_files.h"
#include "runtime/status_line.h"
#include "runtime/sysop_keys.h"
#include "runtime/time_limits.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace startup {

Local local;

using call_values::ansi_enabled;
using call_values::baud_text;
using call_values::caller_first_name;
using call_values::caller_name;
using call_values::comspec;
using call_values::config_file_name;
using call_values::debug_enabled;
using call_values::door_batch_name;
using call_values::entry_code;
using call_values::event_ran;
using call_values::local_start;
using call_values::pcboard_sys_name;
using call_values::program_name;
using call_values::start_dir;
using call_values::system_dir;

namespace {

std::vector<std::string> &params = local.params;
bool &in_fatal_error = local.in_fatal_error;
bool &ending = local.ending;
std::vector<std::string> &notes = local.notes;

constexpr int fatal_exit_code = 99;
constexpr int wait_rounds = 150; // of 100 ms: the 15-second wait after a fatal error
constexpr char separator[] = "**************************************************************"; // 62

// ---- The local console's binding ----

// The file layer's messages ("DOS error [...] on ...", "DISK FULL!  Copying to ...")
// are local notices: one line each on bios_screen, never on the caller's line.
void bind_local_screen() {
  dos_file::set_message_sink(local_screen::bios_write_line);
}
void unbind_local_screen() {
  dos_file::set_message_sink(nullptr);
}

// ---- The error trap and the disconnect signals ----

void on_disconnect() {
  call_state::hangup_flag = 1;
}

// Run-time error numbers of the faults.
struct FaultError {
  signals::Fault fault;
  int error_number;
};
constexpr FaultError fault_errors[] = {
    {signals::Fault::arithmetic, 200}, // division by zero
    {signals::Fault::memory, 216},     // general protection fault
    {signals::Fault::bus, 216},
    {signals::Fault::illegal_instruction, 216},
};

// The fault being reported, for the deadline's handler.
volatile std::sig_atomic_t fault_number = 0;
std::uintptr_t fault_address = 0;

// The deadline's end: the lines written the safe way (unless fatal_error wrote them),
// exit code 99.
void on_fault_deadline() {
  fault_report::fault_exit(int(fault_number), std::uint16_t(fault_address >> 16),
                           std::uint16_t(fault_address));
}

// A fault signal another process sent, on the program's own thread at its next wait.
void report_sent_fault() {
  runtime_error_trap(int(fault_number), 0, 0);
}

// A fault ends the program with the trap's lines, its address as the location. A fault
// the kernel raised happened here, perhaps inside the allocator or holding a lock: it
// takes the async-signal-safe path at once. A signal a process sent goes through
// fatal_error (the sysop sees it and its wait) with the deadline to end it if stuck:
// one from another process on the program's own thread at its next wait, where no lock
// of the line's is held, so the handler only asks for it.
void on_fault(signals::Fault fault, std::uintptr_t address, signals::Origin origin) {
  int number = 216;
  for (const FaultError &e : fault_errors)
    if (e.fault == fault)
      number = e.error_number;
  fault_number = number;
  fault_address = address;
  if (origin == signals::Origin::kernel) {
    signals::arm_deadline(fault_report::deadline_seconds, on_fault_deadline);
    on_fault_deadline();
  }
  signals::arm_deadline(fault_report::sent_deadline_seconds, on_fault_deadline);
  if (origin == signals::Origin::other_process)
    signals::request_from_handler(report_sent_fault);
  else
    runtime_error_trap(number, std::uint16_t(address >> 16), std::uint16_t(address));
}

// ---- The I/O error routes ----

// A run-time I/O error while the door runs: the trap, with the caller's address.
[[noreturn]] void io_error_trap(int dos_error, std::string_view) {
  auto address = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  runtime_error_trap(dos_error, std::uint16_t(address >> 16), std::uint16_t(address));
}
void io_error_trap_handler(int dos_error, std::string_view name) {
  io_error_trap(dos_error, name);
}

// Inside fatal_error an I/O failure has no recovery: the plain report and its exit
// code, with the terminal given back first.
void io_error_plain_handler(int dos_error, std::string_view name) {
  local_screen::shutdown();
  io_error::default_handler(dos_error, name);
}

// Waits up to ms for a key at the local keyboard without reading it; true when one waits.
bool wait_for_local_key(int ms) {
  if (local_screen::key_pressed())
    return true;
  display::show_pending();
  int fd = local_screen::keyboard_fd();
  int pending = local_screen::key_wait_ms();
  if (pending >= 0 && pending < ms)
    ms = pending;
  pc_clock::clock().wait(ms, fd >= 0 ? &fd : nullptr, fd >= 0 ? 1 : 0);
  return local_screen::key_pressed();
}

void write_door_err(std::string_view header, std::string_view message) {
  text_file::TextFile f;
  text_file::text_assign(f, "$door.err");
  if (dos_file::file_exists("$door.err"))
    text_file::text_append_checked(f);
  else
    text_file::text_rewrite_checked(f);
  text_file::text_write_line_checked(f, header);
  text_file::text_write_line_checked(f, " " + std::string(message));
  for (const std::string &note : notes)
    text_file::text_write_line_checked(f, " " + note);
  text_file::text_close_checked(f);
}

// $DOOR.BAT that takes the BBS back to its directory: drive, "cd" the rest, "%1".
// A Linux directory has no drive to switch to: its batch changes to the whole path.
void rewrite_door_batch() {
  std::string_view dir = system_dir.view();
  const bool drive = dir.size() >= 2 && dir[1] == ':';
  text_file::TextFile f;
  text_file::text_assign(f, door_batch_name.view());
  text_file::text_rewrite_checked(f);
  if (drive) {
    text_file::text_write_line_checked(f, dir.substr(0, 2));
    dir.remove_prefix(2);
  }
  text_file::text_write_line_checked(f, "cd " + std::string(dir));
  text_file::text_write_line_checked(f, "%1");
  text_file::text_close_checked(f);
}

std::string current_directory() {
  return host_file::current_dir();
}

// ---- The sysop's notes ----

// At the program's end, after the terminal is given back: the notes on standard error.
void write_sysop_notes() {
  if (notes.empty())
    return;
  local_screen::shutdown();
  if (endpoints::standard_error_is_a_line())
    return;
  std::fflush(stdout);
  for (const std::string &note : notes)
    std::fprintf(stderr, "%s\n", note.c_str());
  std::fflush(stderr);
}

// A run-time I/O error before runtime_start (the door's settings file): the program's
// plain report and the DOS error as exit code, as before, now with the terminal given
// back first so that both the report and the note stay on it.
void io_error_before_start(int dos_error, std::string_view name) {
  sysop_note(open_failure_note(name, dos_error));
  local_screen::shutdown();
  io_error::default_handler(dos_error, name);
}

} // namespace

void Local::reset() {
  *this = Local{};
}

void install_hooks() {
  display::local.hooks = {input::poll_keyboard, line_watch::check_carrier};
  input::local.hooks = {sysop_keys::read_sysop_key, chat_shell::input_file_key};
  pager::local.hooks = {chat_shell::flag_files};
  pcboard_files::local.hooks = {pager::check_more, open_failed, fatal_error_beep, end_program};
  outside::local.hooks = {end_program};
}

// ---- Command line ----

int param_count() {
  return int(params.size());
}
std::string_view param(int n) {
  if (n < 1 || n > int(params.size()))
    return {};
  return params[std::size_t(n - 1)];
}

void runtime_init(int argc, const char *const *argv) {
  params.clear();
  for (int i = 1; i < argc; ++i)
    params.emplace_back(argv[i]);
  pcboard_io::reset_records();
  program_name = "Zelvane";
  local_start = false;
  call_state::local_caller = call_state::bios_driver = call_state::standard_interface = true;
  call_state::call_lost = call_state::carrier_watch_off = event_ran = false;
  ansi_enabled = call_state::strip_high_bit = false;
  call_state::com_port_index = -1;
  baud_text.clear();
  caller_name.clear();
  caller_first_name.clear();
  start_dir.clear();
  config_file_name = param(1);
  system_dir = param(2);
  // A drive's root such as "C:\" becomes "C:", so that joining a name gives "C:\NAME";
  // other three-character names (a relative "PCB") are directories and stay whole.
  if (system_dir.size() == 3 && (system_dir[2] == '\\' || system_dir[2] == '/'))
    system_dir.truncate(2);
  entry_code = param(3).empty() ? '-' : param(3)[0];
  door_batch_name = util::join_path(system_dir.view(), "$DOOR.BAT");
  pcboard_sys_name = util::join_path(system_dir.view(), "PCBOARD.SYS");
  comspec = host_file::environment("COMSPEC");
  debug_enabled = false;
  time_limits::start_accounting_clock();
  install_hooks();
  signals::install_disconnect_handlers(on_disconnect);
  io_error::set_halt_handler(end_program); // a failed memory allocation ends here too
  local_screen::set_binding({bind_local_screen, unbind_local_screen});
  io_error::set_handler(io_error_before_start);
  static bool notes_at_exit = false;
  if (!notes_at_exit)
    notes_at_exit = std::atexit(write_sysop_notes) == 0;
  // Every timed wait first shows what was written before it, on the local screen when
  // there is one and on the caller's line whether there is or not.
  util::set_before_wait(display::show_pending);
}

// ---- Local messages ----

void bios_line(std::string_view text) {
  local_screen::bios_write_line(text);
}
void bios_text(std::string_view text) {
  local_screen::bios_write(text);
}

void sysop_note(std::string_view text) {
  notes.emplace_back(text);
}

const std::vector<std::string> &sysop_notes() {
  return notes;
}

std::string open_failure_note(std::string_view dos_name, int dos_error) {
  std::string host = dos_names::resolve(dos_name).host;
  if (host.empty())
    host = std::string(dos_name);
  if (host.empty() || host.front() != '/')
    host = current_directory() + (current_directory() == "/" ? "" : "/") + host;
  char digits[12];
  std::string note = "velmoran: cannot open " + host + ": " +
                     std::string(dos_file::reason_text(dos_error, digits));
  const std::size_t cut = host.find_last_of('/');
  const std::string folder = cut == 0 ? std::string("/") : host.substr(0, cut);
  if (!host_file::is_directory(folder))
    note += "; the folder " + folder + " does not exist";
  else if (dos_name.find_first_of("\\/:") == std::string_view::npos)
    note += " (a name without a folder is looked for in the current folder)";
  return note;
}

// ---- Start ----

void read_interface_line() {
  start_dir = current_directory();
  call_state::bios_driver = true;
  call_state::standard_interface = true;
  if (config_file_name == "NONE")
    return;
  text_file::TextFile f;
  text_file::text_assign(f, config_file_name.view());
  if (text_file::text_reset(f) != 0)
    open_failed();
  std::string line;
  text_file::text_read_line_checked(f, line);
  text_file::text_close(f);
  util::upper_case(line);
  if (call_state::local_caller || line.empty())
    return;
  if (line[0] == 'I' || line[0] == 'H')
    call_state::bios_driver = false;
  else if (line[0] == 'P')
    call_state::standard_interface = false;
}

void start_local_mode() {
  using pcboard_io::pcb_sys;
  entry_code = 'K';
  start_dir = current_directory();
  baud_text = "Local";
  caller_name = "SYSOP";
  caller_first_name = "SYSOP";
  pcb_sys.logon_time.set(util::time_text());
  pcboard_records::set_flag(pcb_sys.caller_alarm_flag, true);
  pcb_sys.user_record_number = 1;
  pcb_sys.logon_minute = std::int16_t(util::minute_of_day());
  pcb_sys.time_allowed = 120;
  pcb_sys.minute_adjustment = 0;
  pcb_sys.conference_add_time = 0;
  pcb_sys.credit_minutes = 0;
  pcb_sys.conference = 0;
  pcb_sys.graphics_mode = 'N';
  ansi_enabled = false;
  pcboard_files::read_pcboard_dat();
  pcboard_files::read_user_record();
  if (pcboard_io::pcb_dat.local_graphics) {
    ansi_enabled = true;
    pcb_sys.graphics_mode = 'Y';
  }
}

void runtime_start() {
  program_name = "Zelbrim";
  io_error::set_handler(io_error_trap_handler);
  fault_report::prepare();
  signals::install_fault_handlers(on_fault);
  if (param_count() < 2) {
    bios_line("");
    bios_line("Usage:   PROGRAM CONFIG_FILE SYSTEM_DIR [LOCAL]");
    bios_line("Example: zelbrim zelbrim.cnf c:\\pcb2 LOCAL");
    fatal_error_beep(" Invalid command parameters");
  }
  local_start = param(param_count()) == "LOCAL";
  if (!local_start) {
    pcboard_files::read_pcboard_sys();
    pcboard_files::read_pcboard_dat();
    read_interface_line();
    pcboard_files::read_user_record();
  } else {
    start_local_mode();
  }
  time_limits::call_times_known = true;
  fault_report::prepare(); // the caller log is named now
  // The sysop's console socket of this node, in the system directory unless named.
  local_screen::offer_console(console_link::socket_path(
      console_link::socket_dir(dos_names::resolve(system_dir.view()).host),
      pcboard_io::pcb_dat.node_flag ? pcboard_io::pcb_dat.node_id.view() : "1"));
  local_screen::screen_attr = 15;
  port::set_local_wipe_sink(local_screen::bios_write);
  const std::string line_error = port::com_open();
  if (!line_error.empty())
    fatal_error_beep("Can't open the caller's line: " + line_error);
  // A caller on the door's own standard input and output leaves no sysop terminal: the
  // local screen stays in memory (and in its dump) only.
  if (port::line_on_standard_files())
    local_screen::detach_terminal();
  line_watch::check_carrier();
  status_line::init_status_line();
  macros::build_file_names();
  if (util::env_is_on("ZELDEBUG"))
    debug_log::open();
  input::input_text.clear();
  input::input_word.clear();
  if (debug_enabled)
    debug_log::write(util::date_text() + " " + util::time_text() + " (" + baud_text.str() + ") " +
                     caller_name.str() + "\r\n");
  time_limits::event_check(time_limits::EventForm::logon);
}

// ---- Exit ----

void show_logoff() {
  using pcboard_io::pcb_sys;
  using pcboard_io::pcb_user;
  pcb_user.last_date_on.set(util::date_yymmdd());
  pcb_user.last_time_on.set(pcb_sys.logon_time.view());
  int used = time_limits::minutes_since_logon();
  pcb_user.minutes_used_today =
      std::int16_t(pcb_user.minutes_used_today + used - pcb_sys.credit_minutes);
  display::no_pause_for_logoff();
  pager::display_file(pcboard_io::pcb_dat.logoff_file.view(), 2);
  display::new_line();
  pcboard_files::log_line("Minutes Used: " + util::int_text(used), true);
  display::new_line();
  display::display_green("Thanks for calling, " + caller_first_name.str());
  display::display_line("!");
  display::show_default_colour();

  std::string line = util::date_text() + " (" + util::time_text() + ") ";
  if (pcboard_io::pcb_dat.node_flag)
    line += "(" + pcboard_io::pcb_dat.node_id.str() + ")";
  line += " " + caller_name.str();
  line += entry_code == 'g' ? " Off Automatically" : " Off Abnormally";
  pcboard_files::write_caller_log(line, false);
  pcboard_files::write_caller_log(separator, false);

  if (time_limits::event_check(time_limits::EventForm::logoff)) {
    pcboard_files::log_line("Scheduled Event ran at " + util::time_text(), false);
    pcboard_files::write_caller_log(separator, false);
    dos_file::move_file(util::join_path(system_dir.view(), "EVENT.SYS"),
                        util::join_path(system_dir.view(), "EVENT.BAT"));
    event_ran = true;
  }
  if (pcboard_io::pcb_dat.exit_to_dos)
    pcb_sys.sysop_flag = 'X';
  call_state::carrier_watch_off = true;
}

void runtime_exit() {
  if (!local_start && call_state::call_lost) {
    show_logoff();
    port::com_drain();
    // The pause lets the modem pass the last words on before the line drops; a door
    // told to end by a signal ends at once.
    if (!call_state::hangup_signalled())
      util::delay_ms(3000);
    port::drop_dtr();
    if (event_ran || pcboard_io::pcb_dat.offhook_at_logoff)
      line_watch::going_off_hook();
  }
  time_limits::settle_clock();
  pcboard_files::write_user_record();
  if (local_start) {
    local_screen::set_region_full();
    local_screen::set_cursor(1, 25);
    local_screen::blank_to_line_end();
    local_screen::set_cursor(1, 24);
    local_screen::blank_to_line_end();
    local_screen::set_cursor(1, 23);
  } else if (call_state::call_lost) {
    pcboard_files::release_pcboard_sys();
  } else {
    pcboard_files::write_pcboard_sys();
  }
  port::com_close();
  debug_log::close();
  end_program(0);
}

void end_program(int exit_code) {
  if (!ending) {
    ending = true;
    port::com_close();
    debug_log::abandon();
    local_screen::shutdown();
  }
  std::exit(exit_code);
}

// ---- Fatal errors ----

void fatal_error(std::string_view message_in) {
  ShortText<255> message = message_in;
  if (in_fatal_error)
    end_program(fatal_exit_code); // a failure while reporting one
  in_fatal_error = true;
  io_error::set_handler(io_error_plain_handler);

  display::new_line();
  port::com_close();
  std::string header = util::date_text() + " " + util::time_text() + " " + program_name.str() +
                       " " + call_values::version_text;
  write_door_err(header, message.view());
  bios_line(header);
  for (const std::string &note : notes)
    bios_line(note);
  pcboard_files::log_line(message.view(), true);
  fault_report::lines_written();
  bios_line("");
  // Without a system directory (a command line too short) there is no board to
  // take back to, and the joined name would point at the file system's root.
  if (entry_code == '-' && !system_dir.empty())
    rewrite_door_batch();
  if (!call_state::local_caller)
    display::display_line("Fatal Error!  Returning to system...");
  debug_log::close();
  bios_text("(15 second delay) Press (Enter): \a\a");
  local_screen::refresh_now();
  for (int round = 0; round < wait_rounds; ++round)
    if (wait_for_local_key(100))
      break;
  bios_line("");
  end_program(fatal_exit_code);
}

void fatal_error_beep(std::string_view message) {
  bios_text("\a\a");
  bios_line("");
  ShortText<128> text = message;
  fatal_error("Error: " + text.str());
}

void open_failed() {
  sysop_note(open_failure_note(dos_file::file_name_buffer.view(), dos_file::last_error()));
  fatal_error_beep("Can't open: " + dos_file::file_name_buffer.str());
}

std::string runtime_error_text(int error_number, std::uint16_t segment, std::uint16_t offset) {
  ShortText<128> text = "Runtime error: " + util::int_text(error_number) +
                        " PC=" + util::hex_word(segment) + ":" + util::hex_word(offset);
  return text.str();
}

void runtime_error_trap(int error_number, std::uint16_t segment, std::uint16_t offset) {
  fatal_error(runtime_error_text(error_number, segment, offset));
}

} // namespace startup
