// velmedit's shell: start-up with the title window, the four menus, the menu bar and
// its main loop, the Exit window and the exit.
#pragma once

#include "editor/wintk/menus.h"

#include <cstdint>

namespace editor_menus {

extern wintk::MenuRecord main_menu, config_menu, user_menu, exit_menu;
// Attribute of a disabled pull-down row: 0x00 in video mode 7, else 0x18.
extern std::uint16_t disabled_attr;
extern bool quit_requested; // set by the Exit window's "Quit"; ends the main loop
extern bool dialogue_done;  // loop flag of the editors; cleared on entry to each

// disabled_attr and explode_delay for the video mode, then the four menus filled.
void init_menus();
// The title window with its two centred lines (name and version; adapter and mode).
void open_title_window();
// The title window's wait: keyboard polls until a key waits or 61,250 polls are done,
// spread over about two seconds on the clock. Gives the number of polls made.
std::int32_t title_wait();
// The Exit window with its one-item pull-down; "Quit" sets quit_requested.
void run_exit_menu();
// The whole program on the console (already started): title, bar, main loop, exit.
// Gives the exit code, 0.
int run_editor();

} // namespace editor_menus
