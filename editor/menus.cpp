// The title's wait polls the keyboard with short waits on the clock, never spinning, and a key
// ends it at once (an extended key is taken whole). In mode 7 disabled items are drawn black
// and windows explode seven times slower.
#include "editor/menus.h"

#include "editor/config_editor.h"
#include "editor/user_editor.h"
#include "editor/wintk/console.h"
#include "editor/wintk/windows.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace editor_menus {

// Each record carries data both ways: fill sets its items and colours, and the menu call leaves
// the selected item's number in choice, which the caller reads next.
wintk::MenuRecord main_menu, config_menu, user_menu, exit_menu;
std::uint16_t disabled_attr = 0x18;
// Ends the loop in run_editor; run_exit_menu sets it when Quit is chosen.
bool quit_requested = false;
bool dialogue_done = false;

namespace {

constexpr std::int32_t title_polls = 61250;
// The polls are spread over the title's two seconds: a short wait on the keyboard after
// each batch, which a key ends at once.
constexpr std::int32_t polls_per_wait = 250;
// 61250 polls in batches of 250 make 245 waits of 8 ms, about 1960 ms in all. Changing one of the
// three values changes how long the title stays.
constexpr int wait_per_batch_ms = 8;

constexpr std::string_view help_line =
    "            Use arrow keys to change selection - Return to select              ";

const char *const adapter_names[] = {"MONO", "CGA", "EGA", "MCGA", "VGA"};

// Starts from an empty record, so nothing of an earlier run remains. The last argument is a gap of
// 15 for the bar menu and the colour of disabled items for the pull-downs.
void fill(wintk::MenuRecord &m, std::initializer_list<std::string_view> items,
          std::int16_t last_choice, std::uint16_t hot_attr, std::uint16_t gap_or_dim) {
  m = wintk::MenuRecord{};
  for (std::string_view item : items)
    m.items[m.count++] = item;
  // One '1' per item, so all start enabled: three items give "111". It needs the final count and
  // so follows the loop.
  m.enable_mask = std::string(static_cast<std::size_t>(m.count), '1');
  m.last_choice = last_choice;
  m.choice = 0;
  m.bar_attr = 0x70;
  m.hot_attr = hot_attr;
  m.gap_or_dim_attr = gap_or_dim;
  m.row_or_style = 1;
  m.hot_letters = true;
}

} // namespace

// Leaves its window open; run_editor closes it after the wait.
void open_title_window() {
  const int console_attr = wintk::text_area().attr;
  wintk::open_window(5, 20, 11, 40, 0x7E, console_attr, 2, 0, 0, 1);
  wintk::write_centred(2, "Velmoran Editor Version 1.0Beta");
  const int adapter = wintk_console::detect_adapter();
  // An adapter number outside 0 to 4 gives no name rather than reading past the table.
  std::string line = adapter >= 0 && adapter <= 4 ? adapter_names[adapter] : "";
  line += " monitor in video mode " + std::to_string(wintk_console::video_mode());
  wintk::write_centred(3, line);
}

void init_menus() {
  // This choice must come before the fill calls, which copy disabled_attr into the records; a
  // later change would not reach them.
  if (wintk_console::video_mode() == 7) {
    disabled_attr = 0x00;
    wintk::explode_delay = 3500;
  } else {
    disabled_attr = 0x18;
  }
  fill(main_menu, {"Configure", "Edit", "Quit"}, 1, 0x1E, 15);
  fill(config_menu,
       {"Interface", "WorkDir", "UserFile", "Security", "MaxReport", "LogFile", "Display",
        "OutputConf"},
       0, 0x1F, disabled_attr);
  fill(user_menu, {"Add", "Delete", "Modify", "Print"}, 0, 0x1F, disabled_attr);
  fill(exit_menu, {"Quit"}, 0, 0x1F, disabled_attr);
}

// Returns the polls made, 61250 if no key came. The key is only detected, not read.
std::int32_t title_wait() {
  std::int32_t counter = 0;
  while (!wintk_console::key_pressed() && counter < title_polls) {
    ++counter;
    if (counter % polls_per_wait == 0)
      wintk_console::wait_for_key(wait_per_batch_ms);
  }
  return counter;
}

void run_exit_menu() {
  wintk::open_window(4, 58, 3, 6, 0x17, 0x1F, 10, 0x08, 5, 1);
  wintk::write_title(2, 0x5F, " Exit ");
  dialogue_done = false;
  wintk::pull_down_menu(exit_menu);
  // Leaving the menu without choosing Quit leaves quit_requested alone, so the bar menu comes
  // back.
  if (exit_menu.choice == 1)
    quit_requested = true;
  dialogue_done = true;
  wintk::close_window();
}

int run_editor() {
  wintk_console::init_console();
  wintk::init_windows();
  wintk::reset_menus();
  wintk_console::clear_screen();
  wintk_console::cursor_off();
  open_title_window();
  // Needs the console set up already, because the colours depend on the video mode.
  init_menus();
  title_wait();
  wintk::close_window();
  // title_wait left the key unread; if it stayed, the bar menu would take it as its first input.
  if (wintk_console::key_pressed()) {
    if (wintk_console::read_key() == 0)
      wintk_console::read_key(); // an extended key goes whole
  }
  // Cleared on each run, so the editor can be run more than once in a process, as its tests do.
  quit_requested = false;
  dialogue_done = false;
  wintk::open_window(1, 1, 3, 80, 0x17, 0x1F, 2, 0, 0, 0);
  wintk::draw_box(3, 1, 22, 80, 0x17, 0x1F, 14, 0, 0, 0);
  wintk::write_at(25, 1, help_line, 0x70);
  // Each entry closes its own windows before returning, so the bar is the one left open. A choice
  // outside 1 to 3 just shows the bar again.
  while (!quit_requested) {
    wintk::bar_menu(main_menu);
    switch (main_menu.choice) {
    case 1:
      config_editor::run_config_editor();
      break;
    case 2:
      user_editor::run_user_editor();
      break;
    case 3:
      run_exit_menu();
      break;
    default:
      break;
    }
  }
  // Closes the bar's window; the box below it was only drawn, and clear_screen removes it.
  wintk::close_window();
  wintk_console::cursor_on();
  wintk_console::clear_screen();
  return 0;
}

} // namespace editor_menus
