// The window toolkit's windows: a stack of framed windows over the door's screen, each
// saving the cells it and its shadow cover, and the writes straight into screen memory.
#pragma once

#include <cstdint>
#include <string_view>

namespace wintk {

// Loop counts of the busy-wait per step of an exploding window; 500 after init_windows.
extern std::uint16_t explode_delay;

// A window as open_window was given it (1-based screen rows and columns, frame included).
struct Window {
  int row = 1, column = 1, height = 25, width = 80;
  std::uint8_t text_attr = 0x07, frame_attr = 0x07;
  int frame_style = 0;
  std::uint8_t shadow_attr = 0;
  int shadow_kind = 0;
};

// The console's text area (1-based, inclusive) and attribute: the top window's interior.
struct TextArea {
  int top = 1, left = 1, bottom = 25, right = 80;
  std::uint8_t attr = 0x07;
};

// The stack holds only the whole screen, with the attribute of the cell under the cursor
// (without blink) and the cursor where it is; explode_delay 500.
void init_windows();
// Saves what the window and its shadow will cover, draws it (growing it from its centre
// first when explode is 1), and makes its interior the console's text area with the
// cursor on its first cell.
void open_window(int row, int column, int height, int width, int text_attr, int frame_attr,
                 int frame_style, int shadow_attr, int shadow_kind, int explode);
// Puts back what the top window covered and pops it; the window below is the console's.
void close_window();
// Draws as open_window does, saving nothing and leaving the stack as it is.
void draw_box(int row, int column, int height, int width, int text_attr, int frame_attr,
              int frame_style, int shadow_attr, int shadow_kind, int explode);

// Writes on the top window's top frame row: position 1 left, 2 centred, 3 right.
void write_title(int position, int attr, std::string_view text);
// At the top window's frame row + row and frame column + column, in its text attribute;
// the cursor stays, nothing scrolls, nothing is clipped at the frame.
void write_in_window(int row, int column, std::string_view text);
// write_in_window on the row, centred on the window's middle column.
void write_centred(int row, std::string_view text);
// At an absolute screen position in the attribute; an empty text writes nothing.
void write_at(int row, int column, std::string_view text, int attr);
// Recolours count cells from the position (menus' highlights).
void recolour_at(int row, int column, int count, int attr);

// The attribute byte of a foreground (16 and up blink) and a background.
std::uint8_t make_attr(int foreground, int background);

// The top window (the whole screen when no window is open) and the number open.
const Window &top_window();
int windows_open();
// The console's current text area and attribute.
const TextArea &text_area();
void set_text_attr(std::uint8_t attr);

} // namespace wintk
