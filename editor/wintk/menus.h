// The window toolkit's menus: the menu record, the horizontal bar menu and the vertical
// pull-down menu, and the flags by which a pull-down hands over to its bar neighbour.
#pragma once

#include "common/short_text.h"

#include <cstdint>

namespace wintk {

struct MenuRecord {
  ShortText<255> items[15];
  ShortText<255> enable_mask; // character i "0": item i disabled
  std::int16_t count = 0;
  std::int16_t last_choice = 0; // where to start when choice is 0 (0: item 1)
  std::int16_t choice = 0;      // the item selected, 0 when left without one
  std::uint16_t bar_attr = 0x70;
  std::uint16_t hot_attr = 0;
  std::uint16_t gap_or_dim_attr = 0; // bar: columns before and between items; pull-down: dim
  std::uint16_t row_or_style = 1;    // bar: row from the frame row; pull-down: highlight style
  bool hot_letters = false;
};

// Set by bar_menu, cleared by Esc on the bar: a pull-down may hand over Left and Right.
extern bool bar_active;
// Set by pull_down_menu, cleared by Esc in it: the next bar_menu returns at once.
extern bool reopen_flag;
// -1 or +1: the bar entry next to the one whose pull-down was left with Left or Right.
extern std::int16_t return_direction;

// bar_active and reopen_flag false, return_direction 0.
void reset_menus();

// The menu in the top window; both return with menu.choice set.
void bar_menu(MenuRecord &menu);
void pull_down_menu(MenuRecord &menu);

} // namespace wintk
