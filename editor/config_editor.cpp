// Text settings are cut to 64 characters and upper-cased, MaxReport to 10 at most. OutputConf
// writes VELMORAN.TMP whole before any rename, and a rename never replaces what is there, so
// a failed write leaves VELMORAN.CNF as it was. WorkDir is neither checked nor made.
#include "editor/config_editor.h"

#include "common/door_config.h"
#include "common/dos_file.h"
#include "common/text_file.h"
#include "editor/entries.h"
#include "editor/menus.h"
#include "editor/wintk/console.h"
#include "editor/wintk/windows.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/host_file.h"

#include <string>
#include <string_view>

namespace config_editor {

namespace {

using door_config::config;

constexpr std::size_t text_setting_max = 64;

// Selects both how current_value formats a setting and how run_dialogue takes the entry, so a new
// kind needs a case in each.
enum class Kind { text, security, max_report, display };

// One row of the dialogue table: what the dialogue shows and where the entry is read.
struct Dialogue {
  int height;
  std::string_view title;
  std::string_view label;  // row 1, before the current value
  std::string_view prompt; // row 2; empty: none
  // Set by hand to the cell after the prompt: "Enter New Interface type: " has 26 characters from
  // column 1, so typing starts at 27. A reworded prompt needs a new column.
  int input_column, input_row;
  Kind kind;
};

// Row i belongs to menu item i + 1, so the order must match the first seven items of config_menu
// and the item numbers in current_text and set_text. Display has no prompt; its input starts on
// row 1, on top of the current value.
constexpr Dialogue dialogues[7] = {
    {4, "Define Communications Interface", "Interface = ", "Enter New Interface type: ", 27, 2,
     Kind::text},
    {6, "Define Temporary Working Directory",
     "Temp Working Directory = ", "Enter New Working Directory: ", 30, 2, Kind::text},
    {4, "Define Path/Name of User Accounting File",
     "User Accounting File = ", "Enter New File Name: ", 22, 2, Kind::text},
    {4, "Define Minimum Security for a user to used the door",
     "Minimum Security = ", "Enter New Security Level: ", 27, 2, Kind::security},
    {4, "Define Maximum Number of Reports allowed", "Maximum Reports = ", "Enter New Maximum: ", 20,
     2, Kind::max_report},
    {4, "Define Path/Name of the Door usage Log File", "Usage Log File = ", "Enter New Name: ", 17,
     2, Kind::text},
    {4, "Define Styles Display Option", "Allow Display of Equipment List = ", "", 35, 1,
     Kind::display},
};

constexpr int max_report_limit = 10;

// The text setting a dialogue edits (items 1, 2, 3 and 6).
std::string current_text(int item) {
  switch (item) {
  case 1:
    return std::string(config.Interface.view());
  case 2:
    return std::string(config.WorkDir.view());
  case 3:
    return std::string(config.UserFile.view());
  default:
    return std::string(config.LogFile.view());
  }
}

// Call it for Kind::text rows only: any item other than 1, 2 or 3 falls into the default and
// overwrites LogFile.
void set_text(int item, std::string_view entry) {
  // The cut comes first, and upper_case keeps the length, so the stored value stays within the
  // limit.
  const std::string value = entries::upper_case(entry.substr(0, text_setting_max));
  switch (item) {
  case 1:
    config.Interface = value;
    break;
  case 2:
    config.WorkDir = value;
    break;
  case 3:
    config.UserFile = value;
    break;
  default:
    config.LogFile = value;
    break;
  }
}

// The item number matters only for text settings; the other kinds each have a single setting
// behind them.
std::string current_value(int item, Kind kind) {
  switch (kind) {
  case Kind::security:
    return std::to_string(config.Security);
  case Kind::max_report:
    return std::to_string(config.MaxReport);
  case Kind::display:
    return std::string(config.Display.view());
  default:
    return current_text(item);
  }
}

// Leaves the window open: whoever calls this must end with one wintk::close_window.
void open_dialogue(int height, std::string_view title) {
  wintk::open_window(8, 8, height, 65, 0x5F, 0x5E, 2, 0x00, 1, 0);
  wintk::write_title(2, 0x5F, title);
}

// The position uses the same window coordinates as the labels and prompts, so a dialogue must be
// open.
std::string read_entry_at(int column, int row) {
  wintk_console::goto_xy(column, row);
  return wintk_console::read_line();
}

// The item must be 1 to 7, since it indexes the table unchecked; run_config_editor sees to that.
// Changes go to the settings in memory, and the file changes only through write_door_config.
void run_dialogue(int item) {
  const Dialogue &d = dialogues[item - 1];
  open_dialogue(d.height, d.title);
  wintk::write_in_window(1, 1, std::string(d.label) + current_value(item, d.kind));
  if (!d.prompt.empty())
    wintk::write_in_window(2, 1, d.prompt);
  const std::string entry = read_entry_at(d.input_column, d.input_row);
  // Enter alone keeps the current value.
  if (!entry.empty()) {
    std::int16_t n = 0;
    switch (d.kind) {
    case Kind::text:
      set_text(item, entry);
      break;
    case Kind::security:
      // Text that is no number leaves Security as it was, without a message. Hexadecimal is
      // accepted: "$1E" stores 30.
      if (entries::convert_number(entry, n))
        config.Security = n;
      break;
    case Kind::max_report: {
      const bool converted = entries::convert_number(entry, n);
      if (converted)
        config.MaxReport = n;
      // An entry of 12 is stored first, then replaced by 10, and the notice waits for Enter. Text
      // that did not convert counts as 0 here, so MaxReport keeps its value and no notice appears.
      if ((converted ? n : 0) > max_report_limit) {
        config.MaxReport = max_report_limit;
        wintk::write_in_window(3, 1, "Defaulted to Max of 10 reports - (cr) to Acknowledge");
        wintk_console::read_line();
      }
      break;
    }
    case Kind::display:
      // Only the first character decides: "yes" gives Y, and an entry starting with anything but Y
      // or y gives N.
      config.Display = entry[0] == 'Y' || entry[0] == 'y' ? "Y" : "N";
      break;
    }
  }
  // This stands outside the test for an empty entry, so the reminder also appears when the
  // directory was kept. Its two extra rows are why this dialogue is 6 high.
  if (item == 2) { // WorkDir: the editor neither checks nor makes the directory
    wintk::write_in_window(3, 1, "**** Make sure you create Working Directory ****");
    wintk::write_in_window(4, 1, "Hit enter to continue");
    wintk_console::read_line();
  }
  wintk::close_window();
}

// Shows the settings as they are in memory, which may differ from the file, before asking whether
// to write them.
void run_output_conf() {
  open_dialogue(12, "Write the Configuration File to disk");
  const std::string rows[7][2] = {
      {"Interface              = ", std::string(config.Interface.view())},
      {"Temp Working Directory = ", std::string(config.WorkDir.view())},
      {"User Accounting File   = ", std::string(config.UserFile.view())},
      {"Minimum Security       = ", std::to_string(config.Security)},
      {"Maximum Reports        = ", std::to_string(config.MaxReport)},
      {"Usage Log File         = ", std::string(config.LogFile.view())},
      {"Display Equipment      = ", std::string(config.Display.view())},
  };
  for (int r = 0; r < 7; ++r)
    wintk::write_in_window(r + 1, 1, rows[r][0] + rows[r][1]);
  wintk::write_in_window(9, 1, "Create new configuration file (Y/n): ");
  const std::string entry = read_entry_at(38, 9);
  // Enter alone means yes. The whole answer is compared, so "yes" writes nothing.
  if (entry.empty() || entry == "Y" || entry == "y")
    write_door_config();
  wintk::close_window();
}

// A rename of one DOS name to another in the current directory; devices and anything
// but a regular file are left alone (the host layer refuses them), and so is a name
// already taken. A failure is ignored.
void rename_quietly(std::string_view from, std::string_view to) {
  // Both names are resolved before anything is touched, so a bad target name leaves the source
  // where it is.
  const dos_names::Resolved f = dos_names::resolve(from), t = dos_names::resolve(to);
  if (f.dos_error || t.dos_error || f.device != dos_names::Device::none ||
      t.device != dos_names::Device::none)
    return;
  if (host_file::is_file(t.host) || host_file::is_directory(t.host))
    return; // as on DOS, a rename never replaces what is there
  host_file::rename(f.host, t.host);
}

} // namespace

void write_door_config() {
  text_file::TextFile f;
  text_file::text_assign(f, "VELMORAN.TMP");
  text_file::text_rewrite_checked(f);
  // The lines carry no setting names, so position alone tells them apart; this order must stay the
  // one read_door_config expects.
  const std::string lines[7] = {
      std::string(config.Interface.view()), std::string(config.WorkDir.view()),
      std::string(config.UserFile.view()),  std::to_string(config.Security),
      std::to_string(config.MaxReport),     std::string(config.LogFile.view()),
      std::string(config.Display.view()),
  };
  for (const std::string &line : lines)
    text_file::text_write_line_checked(f, line);
  text_file::text_close_checked(f);
  // The old backup has to go first because rename_quietly refuses a taken name. If it cannot be
  // deleted, VELMORAN.CNF keeps its name, the last rename is refused too, and the new settings
  // stay in VELMORAN.TMP.
  if (dos_file::file_exists("VELMORAN.BAK"))
    dos_file::dos_delete("VELMORAN.BAK");
  rename_quietly("VELMORAN.CNF", "VELMORAN.BAK");
  rename_quietly("VELMORAN.TMP", "VELMORAN.CNF");
}

void run_config_editor() {
  wintk::open_window(4, 10, 10, 22, 0x17, 0x1F, 10, 0x08, 5, 1);
  wintk::write_title(2, 0x5F, " Configuration Editor ");
  // Read again on every entry, so changes not written with OutputConf give way to what the file
  // holds.
  door_config::read_door_config(door_config::editor_config_name);
  editor_menus::dialogue_done = false;
  while (!editor_menus::dialogue_done) {
    wintk::pull_down_menu(editor_menus::config_menu);
    const int choice = editor_menus::config_menu.choice;
    // The numbers follow the item order of config_menu: 1 to 7 are settings, 8 is OutputConf, and
    // any other value leaves the loop.
    if (choice >= 1 && choice <= 7)
      run_dialogue(choice);
    else if (choice == 8)
      run_output_conf();
    else
      editor_menus::dialogue_done = true;
  }
  wintk::close_window();
  editor_menus::dialogue_done = false;
}

} // namespace config_editor
