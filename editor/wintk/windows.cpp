// A window saves exactly the cells it and its shadow cover, cut to the screen, and its close
// puts them back with the cursor. Writes go straight into screen memory, running on past
// column 80 into the next row, and each change is counted for the renderer.
#include "editor/wintk/windows.h"

#include "platform/clock/clock.h"
#include "platform/screen/local_screen.h"
#include "platform/screen/screen_model.h"

#include <vector>

namespace wintk {

std::uint16_t explode_delay = 500;

namespace {

using screen_model::Cell;

// One entry of the stack: the window, what lay beneath it, and the console as it was.
struct Entry {
  Window window;
  TextArea area;
  int save_top = 0, save_left = 0, save_bottom = -1, save_right = -1; // 1-based, inclusive
  std::vector<Cell> saved;
  int cursor_column = 1, cursor_row = 1; // the window below's cursor, put back on close
};

std::vector<Entry> stack;
TextArea console;

// Six frame characters: top-left, top-right, bottom-left, bottom-right, vertical, horizontal.
struct FrameStyle {
  int style;
  std::uint8_t chars[6];
};
constexpr FrameStyle frame_styles[] = {
    {1, {218, 191, 192, 217, 179, 196}},  {2, {201, 187, 200, 188, 186, 205}},
    {3, {213, 184, 212, 190, 179, 205}},  {4, {214, 183, 211, 189, 186, 196}},
    {10, {203, 203, 200, 188, 186, 205}}, {14, {204, 185, 200, 188, 186, 205}},
};

const std::uint8_t *frame_chars(int style) {
  for (const auto &f : frame_styles)
    if (f.style == style)
      return f.chars;
  return nullptr; // no frame: the border is drawn as interior
}

screen_model::Screen &screen() {
  return screen_model::door_screen();
}

bool on_screen(int row, int column) {
  return row >= 1 && row <= screen_model::rows && column >= 1 && column <= screen_model::columns;
}

void put(int row, int column, std::uint8_t ch, std::uint8_t attr) {
  if (!on_screen(row, column))
    return;
  screen().cells[row - 1][column - 1] = Cell{ch, attr};
}

void recolour(int row, int column, std::uint8_t attr) {
  if (on_screen(row, column))
    screen().cells[row - 1][column - 1].attr = attr;
}

void changed() {
  ++screen().generation;
  local_screen::refresh();
}

// Screen memory is one run of cells, row after row: a text that passes column 80 goes on
// at column 1 of the next row, and stops at the end of the screen.
void write_linear(int row, int column, std::string_view text, std::uint8_t attr) {
  int at = (row - 1) * screen_model::columns + (column - 1);
  for (char c : text) {
    if (at >= 0 && at < screen_model::rows * screen_model::columns)
      screen().cells[at / screen_model::columns][at % screen_model::columns] =
          Cell{static_cast<std::uint8_t>(c), attr};
    ++at;
  }
}

// Frame, interior and shadow of a window of that size.
void draw_frame(int row, int column, int height, int width, std::uint8_t text_attr,
                std::uint8_t frame_attr, int frame_style) {
  const std::uint8_t *f = frame_chars(frame_style);
  const int bottom = row + height - 1, right = column + width - 1;
  for (int r = row; r <= bottom; ++r)
    for (int c = column; c <= right; ++c) {
      const bool top_row = r == row, bottom_row = r == bottom;
      const bool left_col = c == column, right_col = c == right;
      if (!f || !(top_row || bottom_row || left_col || right_col)) {
        put(r, c, ' ', text_attr);
        continue;
      }
      std::uint8_t ch = f[5];
      if (top_row && left_col)
        ch = f[0];
      else if (top_row && right_col)
        ch = f[1];
      else if (bottom_row && left_col)
        ch = f[2];
      else if (bottom_row && right_col)
        ch = f[3];
      else if (left_col || right_col)
        ch = f[4];
      put(r, c, ch, frame_attr);
    }
}

// Kinds 1 and 5: two columns along the left side from the second row to one row below
// the window, and the row below the window shifted two columns to the left.
void draw_shadow(int row, int column, int height, int width, std::uint8_t attr, int kind) {
  if (kind != 1 && kind != 5)
    return;
  auto shade = [&](int r, int c) {
    if (kind == 1)
      recolour(r, c, attr);
    else
      put(r, c, 176, attr);
  };
  for (int r = row + 1; r <= row + height; ++r)
    for (int c = column - 2; c < column; ++c)
      shade(r, c);
  for (int c = column; c <= column + width - 3; ++c)
    shade(row + height, c);
}

void draw_window(const Window &w) {
  draw_frame(w.row, w.column, w.height, w.width, w.text_attr, w.frame_attr, w.frame_style);
  draw_shadow(w.row, w.column, w.height, w.width, w.shadow_attr, w.shadow_kind);
}

// The frame grows from the window's centre, one step at a time, each step held for the
// explode delay: 500 counts (colour) take a few milliseconds a step, 3500 (mode 7) seven
// times as long, so the whole animation stays a fraction of a second.
void explode(const Window &w) {
  const int steps = (w.width > w.height ? w.width : w.height) / 2;
  for (int k = 1; k < steps; ++k) {
    int h = w.height * k / steps, wd = w.width * k / steps;
    h = h < 2 ? 2 : h;
    wd = wd < 2 ? 2 : wd;
    draw_frame(w.row + (w.height - h) / 2, w.column + (w.width - wd) / 2, h, wd, w.text_attr,
               w.frame_attr, w.frame_style);
    changed();
    local_screen::refresh_now();
    pc_clock::clock().wait(explode_delay / 100, nullptr, 0);
  }
}

Window make_window(int row, int column, int height, int width, int text_attr, int frame_attr,
                   int frame_style, int shadow_attr, int shadow_kind) {
  Window w;
  w.row = row;
  w.column = column;
  w.height = height;
  w.width = width;
  w.text_attr = static_cast<std::uint8_t>(text_attr);
  w.frame_attr = static_cast<std::uint8_t>(frame_attr);
  w.frame_style = frame_style;
  w.shadow_attr = static_cast<std::uint8_t>(shadow_attr);
  w.shadow_kind = shadow_kind;
  return w;
}

void cursor_to(int column, int row) {
  screen_model::set_cursor(column - 1, row - 1);
}

} // namespace

void init_windows() {
  stack.clear();
  const screen_model::Screen &s = screen();
  Entry base;
  base.window.text_attr = s.cells[s.cursor_row][s.cursor_column].attr & 0x7F;
  base.window.frame_attr = base.window.text_attr;
  base.area.attr = base.window.text_attr;
  base.cursor_column = s.cursor_column + 1;
  base.cursor_row = s.cursor_row + 1;
  stack.push_back(base);
  console = base.area;
  explode_delay = 500;
}

void open_window(int row, int column, int height, int width, int text_attr, int frame_attr,
                 int frame_style, int shadow_attr, int shadow_kind, int explode_it) {
  if (stack.empty())
    init_windows();
  Entry e;
  e.window = make_window(row, column, height, width, text_attr, frame_attr, frame_style,
                         shadow_attr, shadow_kind);
  const bool shadow = shadow_kind == 1 || shadow_kind == 5;
  e.save_top = row < 1 ? 1 : row;
  e.save_left = shadow ? column - 2 : column;
  e.save_left = e.save_left < 1 ? 1 : e.save_left;
  e.save_bottom = row + height - 1 + (shadow ? 1 : 0);
  e.save_bottom = e.save_bottom > screen_model::rows ? screen_model::rows : e.save_bottom;
  e.save_right = column + width - 1;
  e.save_right = e.save_right > screen_model::columns ? screen_model::columns : e.save_right;
  for (int r = e.save_top; r <= e.save_bottom; ++r)
    for (int c = e.save_left; c <= e.save_right; ++c)
      e.saved.push_back(screen().cells[r - 1][c - 1]);
  e.cursor_column = screen().cursor_column + 1;
  e.cursor_row = screen().cursor_row + 1;
  if (explode_it == 1)
    explode(e.window);
  draw_window(e.window);
  e.area = TextArea{row + 1, column + 1, row + height - 2, column + width - 2, e.window.text_attr};
  stack.push_back(e);
  console = e.area;
  cursor_to(console.left, console.top);
  changed();
}

void close_window() {
  if (stack.size() <= 1)
    return;
  const Entry &e = stack.back();
  std::size_t i = 0;
  for (int r = e.save_top; r <= e.save_bottom; ++r)
    for (int c = e.save_left; c <= e.save_right; ++c)
      screen().cells[r - 1][c - 1] = e.saved[i++];
  const int column = e.cursor_column, row = e.cursor_row;
  stack.pop_back();
  console = stack.back().area;
  cursor_to(column, row);
  changed();
}

void draw_box(int row, int column, int height, int width, int text_attr, int frame_attr,
              int frame_style, int shadow_attr, int shadow_kind, int explode_it) {
  const Window w = make_window(row, column, height, width, text_attr, frame_attr, frame_style,
                               shadow_attr, shadow_kind);
  if (explode_it == 1)
    explode(w);
  draw_window(w);
  changed();
}

void write_title(int position, int attr, std::string_view text) {
  const Window &w = top_window();
  int column = w.column + w.width / 2 - static_cast<int>(text.size()) / 2;
  if (position == 1)
    column = w.column + 1;
  else if (position == 3)
    column = w.column + w.width - 1 - static_cast<int>(text.size());
  write_linear(w.row, column, text, static_cast<std::uint8_t>(attr));
  changed();
}

void write_in_window(int row, int column, std::string_view text) {
  const Window &w = top_window();
  write_linear(w.row + row, w.column + column, text, w.text_attr);
  changed();
}

void write_centred(int row, std::string_view text) {
  const Window &w = top_window();
  write_linear(w.row + row, w.column + w.width / 2 - static_cast<int>(text.size()) / 2, text,
               w.text_attr);
  changed();
}

void write_at(int row, int column, std::string_view text, int attr) {
  if (text.empty())
    return;
  write_linear(row, column, text, static_cast<std::uint8_t>(attr));
  changed();
}

void recolour_at(int row, int column, int count, int attr) {
  for (int i = 0; i < count; ++i)
    recolour(row, column + i, static_cast<std::uint8_t>(attr));
  changed();
}

std::uint8_t make_attr(int foreground, int background) {
  int attr = (background * 16) & 0x7F;
  if (foreground & 16)
    attr |= 0x80;
  return static_cast<std::uint8_t>(attr + foreground % 16);
}

const Window &top_window() {
  if (stack.empty())
    init_windows();
  return stack.back().window;
}

int windows_open() {
  return stack.empty() ? 0 : static_cast<int>(stack.size()) - 1;
}

const TextArea &text_area() {
  return console;
}

void set_text_attr(std::uint8_t attr) {
  console.attr = attr;
}

} // namespace wintk
