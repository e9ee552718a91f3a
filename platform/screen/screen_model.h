// The PC text screen in memory: a Screen value of 80x25 cells of (code page 437 byte,
// attribute), the cursor, the BIOS video operations on it (0-based, as the BIOS registers
// are), and the door's one screen behind free functions of the same names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace screen_model {

constexpr int columns = 80;
constexpr int rows = 25;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const Cell &) const = default;
};

// The rows of a screen, indexed as cells[row][column]. They sit in a ring, so that a
// scroll of the whole screen (a long display scrolls once a line) moves which slot is the
// top row instead of copying every row up.
struct Rows {
  Cell slots[rows][columns];
  int first = 0; // the slot that holds row 0

  Cell *operator[](int row) { return slots[slot(row)]; }
  const Cell *operator[](int row) const { return slots[slot(row)]; }
  int slot(int row) const { return row + first < rows ? row + first : row + first - rows; }
};

// One screen. A plain value: copy it to keep a picture (a renderer's last frame, a
// save-under window). Change it through the operations below, which keep the cursor on
// the screen and grow the generation.
struct Screen {
  Rows cells;            // row 0-24, then column 0-79
  int cursor_column = 0; // 0-79
  int cursor_row = 0;    // 0-24
  int bells_total = 0;   // BELs since reset
  int bells_unsounded = 0;
  // Grows on every change of a cell or the cursor, so a renderer can tell whether
  // anything needs drawing.
  std::uint64_t generation = 0;
};

// ---- Operations on a given screen ----

// Every cell blank in the attribute, cursor home, no bells.
void reset(Screen &s, std::uint8_t attr = 0x07);
// The cell (clamped to the screen).
const Cell &cell(const Screen &s, int column, int row);
// Moves the cursor (clamped to the screen).
void set_cursor(Screen &s, int column, int row);
// Writes the character with the attribute at the cursor; the cursor does not move.
void write_char(Screen &s, std::uint8_t ch, std::uint8_t attr);
// Writes the characters from the cursor on along its row and moves the cursor past
// them; the caller keeps the run within the row (what does not fit is dropped).
void write_run(Screen &s, std::string_view chars, std::uint8_t attr);
// Scrolls the rectangle (inclusive corners) up by lines; lines 0 blanks it, as the
// BIOS does. The lines that come in are blank in attr.
void scroll_up(Screen &s, int top, int left, int bottom, int right, int lines, std::uint8_t attr);
void blank(Screen &s, int top, int left, int bottom, int right, std::uint8_t attr);
// The speaker: BEL asks for a beep; the renderer takes them.
void ring_bell(Screen &s);
int take_bells(Screen &s); // bells not yet sounded; counts them as sounded
// The screen as text: 25 lines of 80 UTF-8 glyphs, each ending in "\n".
std::string text(const Screen &s);
std::string row_text(const Screen &s, int row); // 0-24, no line end
// The dump form: text(), then "cursor C,R" (1-based), then one line per row:
// "attr RR" followed by the row's attribute runs as " HH:count" (hex attribute).
std::string dump(const Screen &s);

// ---- The door's screen: the one the local console writes and the terminal shows ----

Screen &door_screen();

void reset(std::uint8_t attr = 0x07);
const Cell &cell(int column, int row);
int cursor_column(); // 0-79
int cursor_row();    // 0-24
void set_cursor(int column, int row);
void write_char(std::uint8_t ch, std::uint8_t attr);
void scroll_up(int top, int left, int bottom, int right, int lines, std::uint8_t attr);
void blank(int top, int left, int bottom, int right, std::uint8_t attr);
void ring_bell();
int bells_rung(); // since reset
int take_bells();
std::uint64_t generation();
std::string text();
std::string row_text(int row);
std::string dump();

} // namespace screen_model
