// The text console under the window toolkit: keys, waits, the cursor and its shape,
// clearing the text area, line input with echo inside it, and the display adapter.
#pragma once

#include <cstdint>
#include <string>

namespace wintk_console {

// Start-up: a colour display is VGA in video mode 3, one without colours MONO in mode 7.
// The cursor is shown.
void init_console();
// Tests: from the next init_console the display is taken as monochrome (1, mode 7) or
// colour (0, mode 3) whatever the terminal is; -1 goes back to asking the terminal.
void set_monochrome(int mono);

// 0 MONO, 1 CGA, 2 EGA, 3 MCGA, 4 VGA.
int detect_adapter();
int video_mode();

// Hide or show the hardware cursor (the cursor-disable bit of its shape).
void cursor_off();
void cursor_on();

// Blanks the text area in the console attribute; the cursor to its first cell.
void clear_screen();
// The cursor to column, row of the text area (1-based).
void goto_xy(int column, int row);
// True when a key waits. Never waits.
bool key_pressed();
// The next key; an extended key is 0, then its scan code on the next call.
std::uint8_t read_key();
// Sleeps the milliseconds on the clock; the screen is drawn first.
void delay(int ms);
// Waits on the clock up to ms for a key (the screen drawn first); true when one waits.
bool wait_for_key(int ms);
// One line from the keyboard at the cursor, at most 255 characters, echoed in the
// console attribute inside the text area (wrapping at its right edge, scrolling it at
// its bottom); Backspace takes back the last character, extended keys are ignored,
// Return ends it; the cursor stays where the line ends, so that a window of one or two
// rows is never scrolled by the Return.
std::string read_line();

// Tests: called each time a key is about to be read (true) and at each delay (false),
// so that a test can look at the screen as the sysop would see it then. nullptr: none.
void set_key_observer(void (*observer)(bool key));

} // namespace wintk_console
