// The PC text screen in memory: the cells, the cursor and the BIOS video operations,
// with a change counter for the renderer and the text forms for tests and dumps.
#include "platform/screen/screen_model.h"

#include "platform/charset/cp437.h"

#include <algorithm>
#include <cstdio>

namespace screen_model {

namespace {

Cell cells[rows][columns];
int cur_col = 0;
int cur_row = 0;
int bells_total = 0;
int bells_unsounded = 0;
std::uint64_t changes = 0;

int clamp(int v, int lo, int hi) {
  return std::max(lo, std::min(hi, v));
}

} // namespace

void reset(std::uint8_t attr) {
  for (auto &row : cells)
    for (auto &c : row)
      c = Cell{' ', attr};
  cur_col = cur_row = 0;
  bells_total = bells_unsounded = 0;
  ++changes;
}

const Cell &cell(int column, int row) {
  return cells[clamp(row, 0, rows - 1)][clamp(column, 0, columns - 1)];
}

int cursor_column() {
  return cur_col;
}
int cursor_row() {
  return cur_row;
}

void set_cursor(int column, int row) {
  column = clamp(column, 0, columns - 1);
  row = clamp(row, 0, rows - 1);
  if (column != cur_col || row != cur_row)
    ++changes;
  cur_col = column;
  cur_row = row;
}

void write_char(std::uint8_t ch, std::uint8_t attr) {
  cells[cur_row][cur_col] = Cell{ch, attr};
  ++changes;
}

void blank(int top, int left, int bottom, int right, std::uint8_t attr) {
  top = clamp(top, 0, rows - 1);
  bottom = clamp(bottom, 0, rows - 1);
  left = clamp(left, 0, columns - 1);
  right = clamp(right, 0, columns - 1);
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c)
      cells[r][c] = Cell{' ', attr};
  ++changes;
}

void scroll_up(int top, int left, int bottom, int right, int lines, std::uint8_t attr) {
  top = clamp(top, 0, rows - 1);
  bottom = clamp(bottom, 0, rows - 1);
  left = clamp(left, 0, columns - 1);
  right = clamp(right, 0, columns - 1);
  if (top > bottom || left > right)
    return;
  if (lines <= 0 || lines > bottom - top) {
    blank(top, left, bottom, right, attr);
    return;
  }
  for (int r = top; r <= bottom - lines; ++r)
    std::copy(&cells[r + lines][left], &cells[r + lines][right] + 1, &cells[r][left]);
  blank(bottom - lines + 1, left, bottom, right, attr);
}

void ring_bell() {
  ++bells_total;
  ++bells_unsounded;
}
int bells_rung() {
  return bells_total;
}
int take_bells() {
  int n = bells_unsounded;
  bells_unsounded = 0;
  return n;
}

std::uint64_t generation() {
  return changes;
}

std::string row_text(int row) {
  std::string s;
  for (int c = 0; c < columns; ++c)
    s += cp437::to_utf8(cell(c, row).ch);
  return s;
}

std::string text() {
  std::string s;
  for (int r = 0; r < rows; ++r)
    s += row_text(r) + "\n";
  return s;
}

std::string dump() {
  std::string s = text();
  char buf[64];
  std::snprintf(buf, sizeof buf, "cursor %d,%d\n", cur_col + 1, cur_row + 1);
  s += buf;
  for (int r = 0; r < rows; ++r) {
    std::snprintf(buf, sizeof buf, "attr %02d", r + 1);
    s += buf;
    for (int c = 0; c < columns;) {
      int n = 1;
      while (c + n < columns && cells[r][c + n].attr == cells[r][c].attr)
        ++n;
      std::snprintf(buf, sizeof buf, " %02X:%d", cells[r][c].attr, n);
      s += buf;
      c += n;
    }
    s += "\n";
  }
  return s;
}

} // namespace screen_model
