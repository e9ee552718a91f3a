// A report is counted under the accounting lock before it is made and taken back when it is
// not delivered; the outcome is logged before the caller is told. The report's name from the
// database is turned into a plain DOS name, so it can neither leave WorkDir nor add commands.
#include "door/report.h"

#include <initializer_list>
#include <string>

#include "common/accounts.h"
#include "common/door_config.h"
#include "common/dos_file.h"
#include "common/io_error.h"
#include "common/numbers.h"
#include "common/text_file.h"
#include "common/texts.h"
#include "door/door_state.h"
#include "door/door_text.h"
#include "door/usage_log.h"
#include "runtime/call_values.h"
#include "runtime/core/call_state.h"
#include "runtime/core/pcboard_io.h"
#include "runtime/display.h"
#include "runtime/input.h"
#include "runtime/outside.h"
#include "runtime/pcboard_files.h"
#include "runtime/startup.h"

namespace report {

namespace {

using door_text::colour;
using door_text::joined;
using door_text::read_answer;
using door_text::work_path;

constexpr const char *batch_name = "VELMSZ.BAT";
constexpr const char *account_note_name = "Account.Dat";

std::string number_text(int n) {
  return util::int_text(n);
}

// The characters a DOS file name may hold besides letters and digits; the code
// page's upper half is allowed too.
bool allowed_in_file_name(unsigned char c) {
  if (c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
    return true;
  for (const char *p = "!#$%&'()-@^_`{}~"; *p; ++p)
    if (c == static_cast<unsigned char>(*p))
      return true;
  return false;
}

// DOS device names: a file of that name (any extension) is the device itself.
constexpr const char *device_names[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                        "COM3", "COM4", "LPT1", "LPT2", "LPT3", "LPT4"};

// The report text's base name: the manufacturer cut to 8 characters, then before
// its first space. The name comes from the database, so every character a DOS
// file name may not hold (path separators, wildcards, redirections, control
// characters) becomes '_', and a device name gets a '_' added: the name can
// neither leave WorkDir nor change the command lines it is put into.
std::string report_base(std::string_view manufacturer) {
  std::string base(manufacturer.substr(0, 8));
  base = base.substr(0, base.find(' '));
  for (char &c : base)
    if (!allowed_in_file_name(static_cast<unsigned char>(c)))
      c = '_';
  const std::string upper = util::upper_cased(base);
  for (const char *device : device_names)
    if (upper == device)
      base += '_';
  return base;
}

// A delete that must succeed: a file that is not there, or stays, is a run-time
// I/O error, as a failed DOS delete would be.
void delete_checked(const std::string &path) {
  if (!dos_file::file_exists(path))
    io_error::raise(2, path);
  dos_file::dos_delete(path);
  if (dos_file::file_exists(path))
    io_error::raise(5, path);
}

void write_account_note(const std::string &path) {
  const DoorState &s = door_state::state;
  const accounts::UserAccount &a = s.account;
  text_file::TextFile f;
  text_file::text_assign(f, path);
  text_file::text_rewrite_checked(f);
  text_file::text_write_line_checked(
      f, joined({s.manufacturer.view(), ", ", s.model.view(), ", ", s.style.view()}));
  text_file::text_write_line_checked(
      f, "Reports taken = " + number_text(a.reports_taken + 1) +
             (a.reports_allowed == -1 ? std::string(", Unlimited Reports allowed")
                                      : ", Reports Allowed = " + number_text(a.reports_allowed)));
  text_file::text_write_line_checked(
      f, "Right to change PRICES/ITEMS is reserved to the manufacturer ONLY");
  text_file::text_close_checked(f);
}

void show_selection() {
  const DoorState &s = door_state::state;
  const accounts::UserAccount &a = s.account;
  if (pcboard_io::pcb_sys.graphics_mode == 'Y')
    display::clear_screen();
  else
    display::new_line();
  display::display_text(colour(7));
  if (a.reports_allowed == -1)
    display::display_line("NOTE: You have UNLIMITED Reports Left");
  else
    display::display_line("NOTE: You have " + number_text(a.reports_allowed - a.reports_taken) +
                          " Reports Left");
  display::new_line();
  display::display_line(joined({colour(8), "You have selected:"}));
  display::new_line();
  display::display_line(joined({"  ", colour(1), "Manuf = ", s.manufacturer.view()}));
  display::display_line(joined({"  ", colour(3), "Model = ", s.model.view()}));
  display::display_line(joined({"  ", colour(6), "Style = ", s.style.view(), colour(8)}));
  display::new_line();
  display::new_line();
}

// Packs the report text and the account note into the report archive.
void build_archive(const std::string &report_text) {
  DoorState &s = door_state::state;
  const std::string style_path = work_path(s.style_file.view());
  const int moved = dos_file::move_file(style_path, report_text);
  if (moved != 0)
    io_error::raise(moved, style_path);
  outside::run_command(
      joined({"/C PKZIP -A ", s.report_zip_path.view(), " ", report_text, " >NUL"}));
  delete_checked(report_text);
  const std::string note = work_path(account_note_name);
  write_account_note(note);
  outside::run_command(joined({"/C PKZIP -A ", s.report_zip_path.view(), " ", note, " >NUL"}));
  delete_checked(note);
}

bool local_call() {
  return pcboard_io::pcb_sys.connect_speed.view() == "Local";
}

// The protocol the caller chose at the last menu ("X", "Y", "Z"; empty: none).
std::string chosen_protocol;

// What the usage log calls the delivery: the protocol DSZ was told to use.
std::string_view delivery_name() {
  if (local_call())
    return "Local copy";
  if (chosen_protocol == "X")
    return "Xmodem/CRC";
  if (chosen_protocol == "Y")
    return "Xmodem-1K";
  return "Zmodem";
}

// How a delivery went: whether anything was tried, and whether it counts.
struct Delivery {
  bool tried = false;
  bool delivered = false;
};

// Delivers the archive, showing nothing of its outcome yet: the outcome is recorded
// first, so that the logs follow the order of events even when the caller hangs up at
// the thank-you.
Delivery deliver() {
  const DoorState &s = door_state::state;
  if (local_call()) {
    // A local delivery counts only when PKZIP made the archive.
    const bool made = dos_file::file_exists(s.report_zip_path.view());
    if (made)
      outside::run_command(joined({"/C COPY ", s.report_zip_path.view(), " *.* >NUL"}));
    return {true, made};
  }
  write_download_batch();
  if (s.quit || call_state::call_lost)
    return {};
  return {true, outside::succeeded(outside::run_command("/C VELMSZ.BAT"))};
}

// A Zmodem sender opens with its request header ("rz" CR, "**" CAN "B00..."), and a
// terminal that starts its receiver on seeing it has already drawn "**B00" where its
// cursor stood; once the receiver ends, the door's next text would follow on that
// line. The door's text starts on a line of its own again: back to its start and
// cleared (ANSI), or overwritten with spaces.
void start_clean_line() {
  if (call_values::ansi_enabled)
    display::display_text("\r\x1b[K");
  else
    display::display_text("\r" + std::string(79, ' ') + "\r");
}

void show_outcome(bool delivered) {
  const DoorState &s = door_state::state;
  const std::string first_name(call_values::caller_first_name.view());
  if (local_call()) {
    if (delivered)
      display::display_line(
          joined({" Thank you ", first_name, ", your download is in ",
                  call_values::start_dir.view(), " as ", s.report_zip_name.view()}));
    else
      display::display_line(" Sorry " + first_name + " your download was unsucessfull");
    input::press_enter();
    return;
  }
  start_clean_line();
  if (delivered)
    display::display_line(" Thank you " + first_name + ", your download was successful");
  else
    display::display_line(" Sorry " + first_name + " your download was unsucessfull");
  display::display_text(colour(8));
  input::press_enter();
}

// Where the report about to be made is counted.
enum class Hold {
  in_file,   // reserved in the record under the lock
  in_memory, // the file cannot be written: counted in this run only, as before
  refused,   // no report left
};

// The side file's slot of this run's reservation (0: none there).
int hold_slot = 0;

// Counts the report before it is made, against the record as it is under the lock,
// so that two nodes can never both take the caller's last report. A record that no
// longer holds the caller's name (deleted and reused meanwhile) has no report left
// for this run.
Hold reserve() {
  DoorState &s = door_state::state;
  hold_slot = 0;
  if (s.account_record > 0) {
    accounts::UserAccount read = s.account;
    switch (accounts::reserve_report(s.account_record, s.account.name.view(), read, hold_slot)) {
    case accounts::Reservation::reserved:
      s.account = read;
      return Hold::in_file;
    case accounts::Reservation::no_report_left:
      s.account = read;
      return Hold::refused;
    case accounts::Reservation::not_found:
      s.account.reports_taken = 0;
      s.account.reports_allowed = 0;
      return Hold::refused;
    case accounts::Reservation::no_file:
      break;
    }
  }
  return accounts::has_report_left(s.account) ? Hold::in_memory : Hold::refused;
}

// The record already counts the report: one delivered keeps it, one that was not is
// taken back (keeping what other nodes counted meanwhile), in one locked step that
// also ends the hold. Then the caller log.
void settle(Hold hold, const Delivery &d) {
  DoorState &s = door_state::state;
  const accounts::UserAccount reserved = s.account;
  if (hold == Hold::in_file)
    accounts::settle_report(s.account_record, s.account.name.view(), hold_slot, d.delivered,
                            s.account);
  hold_slot = 0;
  if (d.delivered) {
    s.account = reserved;
    ++s.account.reports_taken;
    pcboard_files::log_line("Download completed in VELMORAN", false);
  } else {
    pcboard_files::log_line("Download in Velmoran NOT successfull", false);
  }
  if (d.tried)
    usage_log::log_transfer(delivery_name(), d.delivered);
}

} // namespace

void refresh_account() {
  DoorState &s = door_state::state;
  if (s.account_record > 0)
    accounts::read_user(s.account_record, s.account.name.view(), s.account);
}

void report_and_download() {
  DoorState &s = door_state::state;
  refresh_account();
  show_selection();
  display::display_text(
      joined({colour(7), " Is this correct? (Y/", colour(3), "N", colour(7), "/Q): ", colour(8)}));
  input::input_line(0);
  display::new_line();
  input::next_word();
  if (input::input_word == "Q") {
    s.quit = true;
    return;
  }
  if (!(input::input_word == "Y"))
    return;
  // Another node may have taken the last report since the pass began: the
  // passes' quota test then tells the caller.
  const Hold hold = reserve();
  if (hold == Hold::refused)
    return;

  display::display_text(colour(5));
  display::display_line("Please wait while I create your report....");
  display::display_text(colour(8));

  const std::string report_text = work_path(report_base(s.manufacturer.view()) + ".TXT");
  s.report_zip_name = "CAR" + number_text(s.account.reports_taken + 1) + ".ZIP";
  s.report_zip_path = work_path(s.report_zip_name.view());
  build_archive(report_text);

  const Delivery d = deliver();
  settle(hold, d);
  if (d.tried)
    show_outcome(d.delivered);
  // A missing archive (PKZIP made none) is nothing to delete.
  if (dos_file::file_exists(s.report_zip_path.view()))
    delete_checked(std::string(s.report_zip_path.view()));
}

void write_download_batch() {
  DoorState &s = door_state::state;
  text_file::TextFile f;
  text_file::text_assign(f, batch_name);
  text_file::text_rewrite_checked(f);
  text_file::text_write_line_checked(f, "ECHO OFF");
  text_file::text_write_line_checked(f,
                                     "echo *** Function Keys Disabled During DSZ Operation! ***");
  display::new_line();
  std::string answer;
  const auto chosen = [&answer] { return answer == "X" || answer == "Y" || answer == "Z"; };
  while (!call_state::call_lost && !s.quit && !chosen()) {
    display::display_text(colour(6));
    display::display_line(joined(
        {" Select a protocol to download of your report \"", s.report_zip_name.view(), "\""}));
    display::new_line();
    for (const char *line : {" X - Xmodem/CRC", " Y - Ymodem", " Z - Zmodem", " Q - Exit"})
      display::display_line(line);
    display::new_line();
    display::display_text(joined({colour(5), " Select a Protocol Letter: "}));
    read_answer();
    answer = input::input_word.view();
    if (answer == "Q")
      s.quit = true;
  }
  display::display_text(colour(3));
  struct Transfer {
    const char *answer;
    const char *command;
  };
  static constexpr Transfer transfers[] = {
      {"X", "DSZ handshake both pB6144 sx "},
      {"Y", "DSZ handshake both pB6144 sx -k "},
      {"Z", "DSZ handshake both pB6144 z pb1 sz "},
  };
  chosen_protocol = answer;
  for (const Transfer &t : transfers)
    if (answer == t.answer)
      text_file::text_write_line_checked(f, joined({t.command, s.report_zip_path.view()}));
  text_file::text_write_line_checked(f, "ECHO ON");
  text_file::text_close_checked(f);
  if (chosen())
    display::display_line(" Starting your download NOW!");
}

} // namespace report
