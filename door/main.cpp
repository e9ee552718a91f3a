// velmoran, the caller's door: brings the runtime up, checks its prerequisites,
// greets the caller, settles the account and runs selection passes while the quota lasts.
#include "common/accounts.h"
#include "common/door_config.h"
#include "common/dos_file.h"
#include "common/io_error.h"
#include "door/door_state.h"
#include "door/report.h"
#include "door/selection.h"
#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/host_dir.h"
#include "platform/dos/host_file.h"
#include "platform/port/endpoints.h"
#include "platform/process/program_info.h"
#include "platform/screen/console_attach.h"
#include "platform/screen/local_screen.h"
#include "runtime/call_values.h"
#include "runtime/core/call_state.h"
#include "runtime/core/pcboard_io.h"
#include "runtime/display.h"
#include "runtime/input.h"
#include "runtime/outside.h"
#include "runtime/pager.h"
#include "runtime/pcboard_files.h"
#include "runtime/startup.h"

#include <string>
#include <string_view>

namespace {

using door_config::config;
using door_state::state;

constexpr std::string_view usage_text =
    "Usage: velmoran CONFIG_FILE SYSTEM_DIR [x] [LOCAL]\n"
    "       velmoran --console [NODE | FOLDER | SOCKET]\n"
    "\n"
    "The vehicle pricing door. Run it in the folder that holds VELMORAN.DB.\n"
    "  CONFIG_FILE  the door's settings, VELMORAN.CNF\n"
    "  SYSTEM_DIR   the PCBoard folder with PCBOARD.SYS, PCBOARD.DAT and USERS\n"
    "  x            any third word: leaves $DOOR.BAT alone after a fatal error\n"
    "  LOCAL        (upper case, last) a call for the sysop at the local keyboard\n"
    "  --console    watch and drive a running door's local screen\n"
    "  --help       show this text\n"
    "  --version    show the program's version\n"
    "\n"
    "COMSPEC must name velmcmd, the door's command interpreter.\n"
    "Exit codes: 0 normal end, 1 a start-up refusal, 99 a fatal error (see $door.err),\n"
    "2, 3, 5, ... the DOS error of a settings file that cannot be read, any other the\n"
    "code of a failed extraction from the database. See velmoran(1).\n";

bool ended() {
  return call_state::call_lost || state.quit;
}

// Two lines for the sysop, the Enter prompt, and exit code 1.
[[noreturn]] void refuse_start(std::string_view line1, std::string_view line2) {
  display::display_line(line1);
  display::display_line(line2);
  input::press_enter();
  outside::halt_program(1);
}

// How the sysop points COMSPEC at the interpreter: the velmcmd installed beside this
// door when there is one.
std::string comspec_fix() {
  const std::string beside = program_info::own_folder() + "/velmcmd";
  if (!program_info::own_folder().empty() && host_file::is_executable(beside))
    return "set COMSPEC to the door's command interpreter velmcmd (COMSPEC=" + beside + ")";
  return "set COMSPEC to the path of velmcmd, the door's command interpreter";
}

// The refusals' lines for the caller are the door's own; the sysop's notes say what
// to put right.
void check_prerequisites() {
  if (call_values::comspec.empty()) {
    startup::sysop_note("velmoran: COMSPEC is not set: " + comspec_fix());
    refuse_start("Error ******  Velmoran could not find \"COMSPEC\" environment", "Notify SysOp");
  }
  if (!dos_file::file_exists("VELMORAN.DB")) {
    const std::string db = host_file::current_dir() + "/VELMORAN.DB";
    startup::sysop_note("velmoran: no database at " + db + ": build one with velmoran-mkdb -o " +
                        db + " SOURCE_DIR, or start the door in the folder that holds it");
    refuse_start("Error ***** Velmoran Database file missing", "Notify Sysop");
  }
  if (!dos_file::file_exists(call_values::comspec.view())) {
    startup::sysop_note("velmoran: COMSPEC names " + call_values::comspec.str() +
                        ", which does not exist: " + comspec_fix());
    refuse_start("Error ***** Velmoran could not find \"" + call_values::comspec.str() + "\"",
                 "Notify Sysop");
  }
}

// A path setting too long to be held whole would name another file (a cut
// WorkDir can name a parent directory, a cut UserFile another accounting file):
// the door refuses to start with it.
void refuse_overlong_path() {
  if (!config.too_long.empty())
    startup::fatal_error(config.too_long.str() + " is too long for the configuration (more than " +
                         std::to_string(PathText::max_length) + " characters)");
}

// ---- The working directory ----

// Host directory of a DOS path's directory part ("" for a bare name: the current one).
std::string host_dir_of_file(std::string_view dos_path) {
  std::string s(dos_path);
  std::size_t cut = s.find_last_of("\\/");
  std::string dir = cut == std::string::npos ? std::string(".") : s.substr(0, cut + 1);
  if (dir.size() == 2 && dir[1] == ':')
    dir += "\\"; // "C:" alone
  return dos_names::resolve(dir).host;
}

// The host path of an entry of a host directory.
std::string host_entry(const std::string &dir, const std::string &name) {
  if (!dir.empty() && dir.back() == '/')
    return dir + name;
  return dir + "/" + name;
}

// The door deletes every file in WorkDir: it refuses a WorkDir that holds its own
// files (the configuration, VELMORAN.DB, the accounting file) or the PCBoard files.
void guard_work_dir(const std::string &work) {
  const std::string own[] = {
      host_dir_of_file(call_values::config_file_name.view()),
      host_dir_of_file("VELMORAN.DB"),
      host_dir_of_file(config.UserFile.view()),
      host_dir_of_file(call_values::pcboard_sys_name.view()),
      host_dir_of_file(pcboard_io::pcb_dat.users_path.view()),
      host_dir_of_file(pcboard_io::pcb_dat.caller_log_path.view()),
  };
  for (const std::string &dir : own)
    if (host_dir::same_directory(work, dir))
      startup::fatal_error("WorkDir must name a directory of its own, not the one that holds "
                           "the door's or PCBoard's files: " +
                           config.WorkDir.str());
}

// Deletes every entry of WorkDir; an entry that cannot be deleted (a subdirectory,
// a read-only file) is a run-time I/O error.
void clear_work_dir() {
  std::string work = dos_names::resolve(config.WorkDir.str() + "\\").host;
  if (work.empty())
    return;
  guard_work_dir(work);
  for (const std::string &name : host_dir::entry_names(work)) {
    std::string dos_path = config.WorkDir.str() + "\\" + name;
    std::string host = host_entry(work, name);
    if (host_dir::read_only_file(host))
      io_error::raise(dos_errors::access_denied, dos_path);
    if (!host_file::remove(host))
      io_error::raise(host_file::last_error(), dos_path);
  }
}

// ---- The caller's account ----

// The first node to need the file makes it, with the SYSOP record first; a file
// that is there is never made anew.
void ensure_user_file() {
  accounts::UserAccount sysop;
  sysop.name = "SYSOP";
  sysop.reports_taken = 0;
  sysop.reports_allowed = -1;
  accounts::create_user_file(sysop);
}

// A caller without a record gets one: with MaxReport 0 or less always (quota
// -MaxReport), with a positive MaxReport when the caller's security level reaches
// Security (quota MaxReport). An admitted caller always has a real record. Finding
// and adding are one step, so a caller on two nodes at once gets one record.
void settle_account() {
  const bool admit_new =
      config.MaxReport <= 0 || int(pcboard_io::pcb_user.security_level) >= int(config.Security);
  accounts::UserAccount fresh;
  fresh.name = call_values::caller_name;
  fresh.reports_taken = 0;
  fresh.reports_allowed =
      std::int16_t(config.MaxReport <= 0 ? -config.MaxReport : config.MaxReport);
  state.access_granted = false;
  state.account.name.clear();
  state.account_record = accounts::find_or_append_user(call_values::caller_name.view(),
                                                       admit_new ? &fresh : nullptr, state.account);
  state.access_granted = state.account_record != 0 || (admit_new && config.MaxReport <= 0);
}

// ---- The passes ----

void selection_pass() {
  if (ended())
    return;
  selection::choose_manufacturer();
  if (ended())
    return;
  selection::choose_model();
  if (ended())
    return;
  selection::choose_style();
  if (ended())
    return;
  report::report_and_download();
}

// Other nodes count reports for the same caller: the test uses the record as it
// is now.
bool quota_left() {
  report::refresh_account();
  return accounts::has_report_left(state.account);
}

void run_passes() {
  display::new_line();
  clear_work_dir();
  display::display_line(display::colour_code(6).str() +
                        "Please wait while I get the Manufacturer's List");
  display::display_text(display::colour_code(8).view());
  selection::extract_from_archive("VELMORAN.DB", "A.0", config.WorkDir.str() + "\\");
  state.quit = false;
  while (!state.quit && !call_state::call_lost) {
    if (quota_left()) {
      selection_pass();
    } else {
      display::display_text(display::colour_code(5).view());
      display::display_line("Sorry BUT you have taken ALL the reports your allowed");
      display::display_line("Contact the SysOp if you desire additional reports");
      display::display_text(display::colour_code(8).view());
      input::press_enter();
      state.quit = true;
    }
  }
  clear_work_dir();
}

void refuse_access() {
  display::display_text(display::colour_code(1).view());
  display::display_line("Sorry BUT the SysOp has NOT authorized access for you");
  display::display_line("Contact the SysOp if you desire access to this door");
  display::display_text(display::colour_code(8).view());
  input::press_enter();
}

} // namespace

int main(int argc, char **argv) {
  if (program_info::answered(argc, argv, "velmoran", usage_text))
    return 0;
  // The sysop's console for a running door: a program of its own, before anything else.
  if (argc >= 2 && std::string_view(argv[1]) == "--console")
    return console_attach::run(argc >= 3 ? argv[2] : "");
  // A caller on the door's own standard input and output: the sysop's screen must never
  // be drawn there, not even for a moment before the line is opened.
  local_screen::init(endpoints::standard_files_named_as_line()
                         ? local_screen::TerminalUse::never
                         : local_screen::TerminalUse::when_usable);
  startup::runtime_init(argc, argv);
  // Without parameters there is no configuration to read; runtime_start then shows
  // its usage message.
  if (!call_values::config_file_name.empty())
    door_config::read_door_config(call_values::config_file_name.view());
  startup::runtime_start();
  refuse_overlong_path();
  check_prerequisites();
  call_values::program_name = "Velmoran";
  pager::display_file("WELCOME", 1);
  display::new_line();
  input::press_enter();
  // Only the sysop at the keyboard may run without a name; a nameless caller never
  // gets this far, and must never become the sysop if one did.
  if (call_values::caller_name.empty() && call_values::local_start)
    call_values::caller_name = "SYSOP";
  ensure_user_file();
  settle_account();
  if (state.access_granted)
    run_passes();
  else
    refuse_access();
  startup::runtime_exit();
}
