// The PC text screen in memory: the cells, the cursor and the BIOS video operations on
// a given screen, the door's own screen, and the text forms for tests and dumps.
#include "platform/screen/screen_model.h"

#include "platform/charset/cp437.h"

#include <algorithm>
#include <cstdio>

namespace screen_model {

namespace {

Screen the_door_screen;

int clamp(int v, int lo, int hi) {
  return std::max(lo, std::min(hi, v));
}

} // namespace

// ---- Operations on a given screen ----

void reset(Screen &s, std::uint8_t attr) {
  for (auto &row : s.cells)
    for (auto &c : row)
      c = Cell{' ', attr};
  s.cursor_column = s.cursor_row = 0;
  s.bells_total = s.bells_unsounded = 0;
  ++s.generation;
}

const Cell &cell(const Screen &s, int column, int row) {
  return s.cells[clamp(row, 0, rows - 1)][clamp(column, 0, columns - 1)];
}

void set_cursor(Screen &s, int column, int row) {
  column = clamp(column, 0, columns - 1);
  row = clamp(row, 0, rows - 1);
  if (column != s.cursor_column || row != s.cursor_row)
    ++s.generation;
  s.cursor_column = column;
  s.cursor_row = row;
}

void write_char(Screen &s, std::uint8_t ch, std::uint8_t attr) {
  s.cells[clamp(s.cursor_row, 0, rows - 1)][clamp(s.cursor_column, 0, columns - 1)] =
      Cell{ch, attr};
  ++s.generation;
}

void write_run(Screen &s, std::string_view chars, std::uint8_t attr) {
  const int row = clamp(s.cursor_row, 0, rows - 1);
  int col = clamp(s.cursor_column, 0, columns - 1);
  for (char ch : chars) {
    if (col >= columns)
      break;
    s.cells[row][col++] = Cell{static_cast<std::uint8_t>(ch), attr};
  }
  s.cursor_column = std::min(col, columns - 1);
  ++s.generation;
}

void blank(Screen &s, int top, int left, int bottom, int right, std::uint8_t attr) {
  top = clamp(top, 0, rows - 1);
  bottom = clamp(bottom, 0, rows - 1);
  left = clamp(left, 0, columns - 1);
  right = clamp(right, 0, columns - 1);
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c)
      s.cells[r][c] = Cell{' ', attr};
  ++s.generation;
}

void scroll_up(Screen &s, int top, int left, int bottom, int right, int lines, std::uint8_t attr) {
  top = clamp(top, 0, rows - 1);
  bottom = clamp(bottom, 0, rows - 1);
  left = clamp(left, 0, columns - 1);
  right = clamp(right, 0, columns - 1);
  if (top > bottom || left > right)
    return;
  if (lines <= 0 || lines > bottom - top) {
    blank(s, top, left, bottom, right, attr);
    return;
  }
  for (int r = top; r <= bottom - lines; ++r)
    std::copy(&s.cells[r + lines][left], &s.cells[r + lines][right] + 1, &s.cells[r][left]);
  blank(s, bottom - lines + 1, left, bottom, right, attr);
}

void ring_bell(Screen &s) {
  ++s.bells_total;
  ++s.bells_unsounded;
}

int take_bells(Screen &s) {
  int n = s.bells_unsounded;
  s.bells_unsounded = 0;
  return n;
}

std::string row_text(const Screen &s, int row) {
  std::string t;
  for (int c = 0; c < columns; ++c)
    t += cp437::to_utf8(cell(s, c, row).ch);
  return t;
}

std::string text(const Screen &s) {
  std::string t;
  for (int r = 0; r < rows; ++r)
    t += row_text(s, r) + "\n";
  return t;
}

std::string dump(const Screen &s) {
  std::string t = text(s);
  char buf[64];
  std::snprintf(buf, sizeof buf, "cursor %d,%d\n", s.cursor_column + 1, s.cursor_row + 1);
  t += buf;
  for (int r = 0; r < rows; ++r) {
    std::snprintf(buf, sizeof buf, "attr %02d", r + 1);
    t += buf;
    for (int c = 0; c < columns;) {
      int n = 1;
      while (c + n < columns && s.cells[r][c + n].attr == s.cells[r][c].attr)
        ++n;
      std::snprintf(buf, sizeof buf, " %02X:%d", s.cells[r][c].attr, n);
      t += buf;
      c += n;
    }
    t += "\n";
  }
  return t;
}

// ---- The door's screen ----

Screen &door_screen() {
  return the_door_screen;
}

void reset(std::uint8_t attr) {
  reset(the_door_screen, attr);
}
const Cell &cell(int column, int row) {
  return cell(the_door_screen, column, row);
}
int cursor_column() {
  return the_door_screen.cursor_column;
}
int cursor_row() {
  return the_door_screen.cursor_row;
}
void set_cursor(int column, int row) {
  set_cursor(the_door_screen, column, row);
}
void write_char(std::uint8_t ch, std::uint8_t attr) {
  write_char(the_door_screen, ch, attr);
}
void scroll_up(int top, int left, int bottom, int right, int lines, std::uint8_t attr) {
  scroll_up(the_door_screen, top, left, bottom, right, lines, attr);
}
void blank(int top, int left, int bottom, int right, std::uint8_t attr) {
  blank(the_door_screen, top, left, bottom, right, attr);
}
void ring_bell() {
  ring_bell(the_door_screen);
}
int bells_rung() {
  return the_door_screen.bells_total;
}
int take_bells() {
  return take_bells(the_door_screen);
}
std::uint64_t generation() {
  return the_door_screen.generation;
}
std::string text() {
  return text(the_door_screen);
}
std::string row_text(int row) {
  return row_text(the_door_screen, row);
}
std::string dump() {
  return dump(the_door_screen);
}

} // namespace screen_model
