// Every change is one locked step on the accounting file, and Modify writes back only the
// counts typed, so what another node counted meanwhile stays; the SYSOP record is never
// deleted or modified, and Print reads under the shared lock.
#include "editor/user_editor.h"

#include "common/accounts.h"
#include "common/door_config.h"
#include "common/dos_file.h"
#include "common/io_error.h"
#include "common/text_file.h"
#include "editor/entries.h"
#include "editor/menus.h"
#include "editor/wintk/console.h"
#include "editor/wintk/windows.h"
#include "platform/dos/locks.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace user_editor {

namespace {

using accounts::UserAccount;
using door_config::config;
// A typed name as a record stores it: looked up so, a name longer than a record holds
// finds the record it was stored as.
using UserName = decltype(UserAccount::name);

// Carries out at most one operation on the accounting file per call of run_user_editor(), which
// rereads the settings, serves the pull-down and calls the chosen function. Add, Delete and Modify
// look a user up by upper-cased name through the accounts functions; Delete and Modify hand the
// name over again with the record number when they write. Print reads the file itself, record by
// record under a shared lock. The settings must be read first, because MaxReport and UserFile come
// from them.
constexpr int message_wait_ms = 2000;
constexpr int title_attr = 0x5E;
const std::string quote = "\"";

void open_dialogue(std::string_view title) {
  wintk::open_window(8, 8, 10, 65, 0x5F, 0x5E, 2, 0, 0, 0);
  wintk::write_title(2, title_attr, title);
}

// Takes the column first, while write_in_window() takes the row first. The column is the one after
// the prompt: "Enter User Name: " has 17 characters, so its entry starts at 18.
std::string read_entry_at(int column, int row) {
  wintk_console::goto_xy(column, row);
  return wintk_console::read_line();
}

// What Add, Delete and Modify end with: time to read the last message, then the
// dialogue closes.
void finish_dialogue() {
  // Without the wait the window would close before the message could be read.
  wintk_console::delay(message_wait_ms);
  wintk::close_window();
}

std::int16_t absolute(std::int16_t n) {
  return static_cast<std::int16_t>(n < 0 ? -n : n);
}

void add_user() {
  open_dialogue("Add a new user");
  wintk::write_in_window(2, 1, "Enter User's FULL name: ");
  const UserName name = entries::upper_case(read_entry_at(25, 2));
  if (!name.empty()) {
    UserAccount add;
    add.name = name;
    add.reports_taken = 0;
    add.reports_allowed = absolute(config.MaxReport);
    UserAccount account;
    bool found = false;
    accounts::add_user_in_free_slot(name, add, account, found);
    if (found) {
      wintk::write_in_window(5, 1, std::string(account.name.view()) + " is already on file");
    } else {
      wintk::write_in_window(5, 1, "User         = " + std::string(add.name.view()));
      wintk::write_in_window(6, 1, "Packet Count = " + std::to_string(add.reports_taken));
      wintk::write_in_window(7, 1, "Max. Reports = " + std::to_string(add.reports_allowed));
    }
  }
  finish_dialogue();
}

void delete_user() {
  open_dialogue("Delete user entry");
  wintk::write_in_window(1, 1, "Enter User Name: ");
  const std::string entry = entries::upper_case(read_entry_at(18, 1));
  if (entry == "SYSOP") {
    wintk::write_in_window(2, 1, "SYSOP record is NOT deletable");
  } else {
    const UserName name = entry;
    UserAccount account;
    account.name.clear();
    const std::int16_t n = accounts::find_user(name, account);
    if (n != 0 && accounts::free_user(n, name))
      wintk::write_in_window(2, 1,
                             "User " + quote + name.str() + quote + " deleted from user file");
    else
      wintk::write_in_window(2, 1, " User " + quote + name.str() + quote + " not on file");
  }
  finish_dialogue();
}

// A count typed in Modify: converted like the settings' numbers, but an entry that does
// not convert gives 0. An empty entry leaves the count and the screen as they are: the
// count is then not typed.
std::optional<std::int16_t> typed_count(int row) {
  const std::string entry = read_entry_at(16, row);
  if (entry.empty())
    return std::nullopt;
  wintk::write_in_window(row, 16, "      ");
  wintk::write_in_window(row, 16, entry);
  std::int16_t n = 0;
  return entries::convert_number(entry, n) ? n : 0;
}

// A count left as shown that another node changed meanwhile: the screen shows what was
// written.
void show_count_written(int row, std::int16_t shown, std::int16_t written) {
  if (shown == written)
    return;
  wintk::write_in_window(row, 16, "      ");
  wintk::write_in_window(row, 16, std::to_string(written));
}

void modify_user() {
  open_dialogue("Modify user entry");
  wintk::write_in_window(1, 1, "Enter User Name: ");
  const std::string entry = entries::upper_case(read_entry_at(18, 1));
  if (entry == "SYSOP") {
    wintk::write_in_window(2, 1, "SYSOP record can NOT be modified");
    finish_dialogue();
    return;
  }
  const UserName name = entry;
  UserAccount shown;
  shown.name.clear();
  if (accounts::find_user(name, shown) == 0) {
    wintk::write_in_window(2, 1, "User " + quote + name.str() + quote + " not on file");
    finish_dialogue();
    return;
  }
  wintk::write_in_window(2, 1, "User Name    = " + shown.name.str());
  wintk::write_in_window(3, 1, "Packet Count = " + std::to_string(shown.reports_taken));
  wintk::write_in_window(4, 1, "Max Report   = " + std::to_string(shown.reports_allowed));
  wintk_console::cursor_on();
  accounts::TypedCounts typed;
  typed.reports_taken = typed_count(3);
  typed.reports_allowed = typed_count(4);
  wintk_console::cursor_off();
  // Written back even when nothing was typed; a node may have counted a report since
  // the record was read, so only the typed counts replace what the file holds then.
  UserAccount written;
  switch (accounts::modify_user(name, typed, written)) {
  case accounts::Modification::written:
    if (!typed.reports_taken)
      show_count_written(3, shown.reports_taken, written.reports_taken);
    if (!typed.reports_allowed)
      show_count_written(4, shown.reports_allowed, written.reports_allowed);
    wintk::write_in_window(7, 1, written.name.str() + " has been Modified");
    break;
  case accounts::Modification::not_found: // deleted meanwhile: not brought back
    wintk::write_in_window(7, 1, "User " + quote + name.str() + quote + " not on file");
    break;
  case accounts::Modification::not_written:
    wintk::write_in_window(7, 1, name.str() + " could NOT be Modified");
    break;
  }
  finish_dialogue();
}

// ---- Print ----

constexpr int print_rows = 14;
// The window is 18 rows high with its frame, so 16 is the last row inside; the listing stops at
// row 14, above it.
constexpr int prompt_row = 16;
const std::string blank_row(63, ' ');

void blank_print_rows(int last) {
  for (int r = 1; r <= last; ++r)
    wintk::write_in_window(r, 1, blank_row);
}

// Pads on the left, so 42 in width 5 becomes three blanks and "42". A number wider than the field
// is given whole.
std::string right_aligned(int n, std::size_t width) {
  std::string s = std::to_string(n);
  return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
}

// Whatever is typed before Enter is dropped.
void wait_for_enter(std::string_view prompt) {
  wintk::write_in_window(prompt_row, 1, prompt);
  wintk_console::read_line();
}

// The listing of the user file, to the window page by page or as lines to a file or device.
void print_users() {
  wintk::open_window(4, 2, 18, 76, 0x5F, 0x5E, 2, 0, 0, 0);
  wintk::write_title(2, title_attr, "Print/List User File");
  wintk::write_in_window(prompt_row, 1, "Enter file name: ");
  std::string target = read_entry_at(18, prompt_row);
  if (target.empty())
    target = "CON";
  // Includes row 16, to remove the file name prompt before the listing starts.
  blank_print_rows(16);
  target = entries::upper_case(target);
  // Compared after upper-casing, so "con" and "con:" also list on the screen, like an empty entry.
  const bool to_screen = target == "CON:" || target == "CON";
  text_file::TextFile out;
  if (!to_screen) {
    text_file::text_assign(out, target);
    text_file::text_rewrite_checked(out);
  }
  const std::string user_file(config.UserFile.view());
  const int h = dos_file::dos_open(user_file, 0);
  // If no error is recorded, 2 is reported, the DOS code for a file not found, so that the report
  // does not carry 0.
  if (h < 0)
    io_error::raise(dos_file::last_error() ? dos_file::last_error() : 2, user_file);
  locks::lock_shared(h); // no half-written record from a node
  int row = 1, column = 1;
  for (;;) {
    unsigned char record[accounts::record_size];
    // A negative result is a read error, a short one ends the listing, and a full record is
    // decoded.
    const int got = dos_file::dos_read(h, record, accounts::record_size);
    if (got < 0)
      io_error::raise(dos_file::last_error(), user_file);
    if (got < accounts::record_size)
      break; // the end (a partial record at the end is no record)
    UserAccount account;
    accounts::decode_account(record, account);
    const std::string line = std::string(account.name.view()) + ", " +
                             right_aligned(account.reports_taken, 5) + ", " +
                             right_aligned(account.reports_allowed, 5);
    if (!to_screen) {
      text_file::text_write_line_checked(out, line);
      // Lines for a file or device skip the columns and page stops below.
      continue;
    }
    wintk::write_in_window(row, column, line);
    // The columns run 1, 26, 51; the next step gives 76, which is past 75 and starts a new row.
    // Three users to a row and 14 rows make 42 to a page.
    column += 25;
    if (column > 75) {
      column = 1;
      ++row;
    }
    if (row > print_rows) {
      wait_for_enter("Hit Enter Key to continue:");
      // Stops at row 15, so the prompt row is not blanked between pages.
      blank_print_rows(15);
      row = 1;
      column = 1;
    }
  }
  // Closed before the last prompt, so the file is not held open while the sysop reads the final
  // page.
  dos_file::dos_close(h);
  if (to_screen)
    wait_for_enter("Hit Enter Key to continue: ");
  else
    text_file::text_close_checked(out);
  wintk::close_window();
}

} // namespace

void run_user_editor() {
  // Read again on each call, so that settings just written by the configuration editor take effect
  // here.
  door_config::read_door_config(door_config::editor_config_name);
  wintk::open_window(4, 37, 6, 11, 0x17, 0x1F, 10, 0x08, 5, 1);
  wintk::write_title(2, 0x5F, "User Editor");
  editor_menus::dialogue_done = false;
  wintk::pull_down_menu(editor_menus::user_menu);
  // The numbers are the positions of Add, Delete, Modify and Print in the list given to
  // init_menus(); the two must be kept in step.
  switch (editor_menus::user_menu.choice) {
  case 1:
    add_user();
    break;
  case 2:
    delete_user();
    break;
  case 3:
    modify_user();
    break;
  case 4:
    print_users();
    break;
  default:
    editor_menus::dialogue_done = true;
    break;
  }
  // Closes the pull-down's window, which was opened first; the operation has closed its own window
  // by now.
  wintk::close_window();
  editor_menus::dialogue_done = false;
}

} // namespace user_editor
