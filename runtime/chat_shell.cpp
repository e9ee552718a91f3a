// Chat never starts twice; the shell ends with the caller's output cancelled and a CR
// stuffed, so the interrupted prompt is asked afresh; the input file's lines end in CR LF.
#include "runtime/chat_shell.h"

#include "common/dates.h"
#include "common/text_file.h"
#include "platform/screen/local_screen.h"
#include "runtime/call_values.h"
#include "runtime/core/pcboard_io.h"
#include "runtime/core/port.h"
#include "runtime/display.h"
#include "runtime/input.h"
#include "runtime/outside.h"
#include "runtime/pager.h"
#include "runtime/pcboard_files.h"
#include "runtime/time_limits.h"

#include <string>

namespace chat_shell {

Local local;

namespace {

// These refer into local, and reset() assigns to that same object, so they stay valid across it.
text_file::TextFile &input_file = local.input_file;
std::string &pending_keys = local.pending_keys;

constexpr std::uint8_t bs = 8, lf = 10, cr = 13, ctrl_z = 26, esc = 27, del = 127;

// The unread rest of the line goes too, so that a file chosen later starts with its own first key.
void close_input_file() {
  input_file_active = false;
  pending_keys.clear();
  text_file::text_close(input_file);
}

// Echoes one chat key, with columns counted from 1. The keys in the first group show nothing; LF
// is among them, so a CR LF pair gives one new line.
void chat_key(std::uint8_t key, std::uint8_t previous) {
  const int column = local_screen::cursor_column();
  switch (key) {
  case lf:
  case ctrl_z:
  case input::key_sysop:
  case esc:
    break;
  case ' ':
    if (column > 78)
      display::new_line(); // word wrap
    else
      display::display_char(' ');
    break;
  case bs:
  case del:
    // Steps back, blanks the character and steps back again; at column 1 there is nothing on the
    // line to rub out.
    if (column > 1)
      display::display_text("\b \b");
    break;
  case cr:
    display::new_line();
    break;
  default:
    // A word that would begin past column 68 starts on the next line, to lessen the chance of
    // breaking it: after a space, column 69 wraps and 68 does not. A word already running is cut
    // only past column 78.
    if ((previous == ' ' && column > 68) || column > 78)
      display::new_line();
    display::display_char(char(key));
  }
}

} // namespace

void Local::reset() {
  *this = Local{};
}

int input_file_key() {
  if (!input_file_active)
    return -1;
  // A new line is read only when the last one is used up. A line "AB" serves four calls: 65, 66,
  // 13, 10.
  if (pending_keys.empty()) {
    if (text_file::text_eof(input_file)) {
      close_input_file();
      return -1;
    }
    std::string line;
    text_file::text_read_line_checked(input_file, line);
    // A line that begins with Ctrl-Z ends the input, even if more of the file follows.
    if (!line.empty() && line[0] == text_file::ctrl_z) {
      close_input_file();
      return -1;
    }
    // Every line end arrives as CR LF, whatever the file's own line ends are.
    pending_keys = line + "\r\n";
  }
  // Made unsigned first, so that a byte such as 0xFF comes back as 255 and not as the -1 that
  // means the end.
  const std::uint8_t k = std::uint8_t(pending_keys[0]);
  pending_keys.erase(0, 1);
  return k;
}

void sysop_chat() {
  if (call_values::chat_active)
    return;
  // Set before anything is shown and cleared last, so the time limit and keyboard time-out stay
  // suspended for the whole chat.
  call_values::chat_active = true;
  display::new_line();
  display::new_line();
  local_screen::bios_write("Press (ESC) to exit chat mode.  ");
  pcboard_files::log_line("Sysop CHAT active at " + util::time_text(), true);
  pager::display_file("ZELCHAT", 1);
  std::uint8_t key = '?';
  std::uint8_t previous;
  do {
    time_limits::set_activity('7');
    // Kept for chat_key, which needs to know whether a space came before this key.
    previous = key;
    key = input::get_key();
    // The colour tells the two typists apart: white for the caller, green for the sysop.
    display::display_text(input::key_from_remote ? display::white_code() : display::green_code());
    // Only an ESC typed at the sysop's side ends the chat; one from the caller is ignored. The end
    // of the call stops it whoever typed last.
    chat_key(key, previous);
  } while (!(key == esc && !input::key_from_remote) && key != input::key_call_ended);
  display::new_line();
  pcboard_files::log_line("Sysop CHAT ended at " + util::time_text(), true);
  display::display_text(display::normal_code());
  call_values::chat_active = false;
}

void dos_shell() {
  local_screen::blank_screen();
  display::new_line();
  display::new_line();
  display::display_text(pcboard_io::pcb_dat.sysop_name + " has exited to DOS.  Please wait...");
  pcboard_files::log_line("Sysop exited to DOS at " + util::time_text(), false);
  port::com_drain();
  local_screen::bios_write("\r\nType EXIT to return to " + call_values::program_name + "\r\n");
  // The shell runs as a child process: its own change of directory cannot move ours,
  // so the door's current directory is still start_dir afterwards.
  outside::run_command("", outside::Console::terminal);
  local_screen::blank_screen();
  display::new_page();
  display::new_line();
  display::new_line();
  display::display_line("I'm back.  Thanks for waiting!");
  pcboard_files::log_line("Sysop back from DOS at " + util::time_text(), false);
  display::cancel();
  input::stuff_return();
}

// Works as a switch: with a file already feeding keys, it closes that file and asks nothing.
void select_input_file() {
  if (input_file_active) {
    close_input_file();
    return;
  }
  display::new_line();
  input::prompt("Input from what file:", "(Enter)=none? ");
  input::input_line(48);
  if (input::input_text.empty())
    return;
  text_file::text_assign(input_file, input::input_text);
  // The flag goes up only once the file is open. When that fails no message is shown, and
  // input_file_key goes on giving -1.
  if (text_file::text_reset(input_file) == 0) {
    input_file_active = true;
    pending_keys.clear();
  }
  input::input_text.clear();
}

// Text already waiting in input_text is taken as the answer, without the list or the prompt; so a
// caller of this function must leave there either nothing or the names.
void flag_files() {
  if (input::input_text.empty()) {
    if (!flagged_files.empty())
      display::display_line("Flagged files: " + flagged_files);
    input::prompt_with_none("Filename(s) to flag:", "(U)nflag, ");
  }
  // Still empty after the prompt: the list stays as it was.
  if (input::input_text.empty())
    return;
  // Only a lone U clears the list. Anything else is added after a space: "A.ZIP" and then "B.ZIP"
  // give "A.ZIP B.ZIP", with no look for duplicates.
  if (input::input_text == "U") {
    flagged_files.clear();
  } else {
    if (!flagged_files.empty())
      flagged_files += ' ';
    flagged_files += input::input_text.view();
  }
  // Used up here, so that the names are not found again as the answer to a later prompt.
  input::input_text.clear();
}

} // namespace chat_shell
