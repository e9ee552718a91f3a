// The ANSI console: a table-driven state machine over byte classes, the ESC [ command
// table, and the colour (SGR) rules in PC colour order.
#include "platform/screen/ansi_console.h"

#include "platform/screen/screen_model.h"

#include <algorithm>
#include <array>

namespace ansi_console {

namespace {

// ---- State ----

enum State : std::uint8_t { ground, escape, csi, state_count };

constexpr int max_params = 16;
constexpr int max_param_value = 9999;

State state = ground;
int params[max_params];
int param_count = 0;        // parameters started so far (the one being read included)
bool param_started = false; // a digit or ';' has been seen in this sequence

struct Rendition {
  int fg = 7, bg = 0; // PC colour numbers 0-7
  bool bold = false, blink = false, reverse = false, conceal = false;
};
Rendition rendition;
std::uint8_t attr = 0x07;
int saved_col = 0, saved_row = 0;
bool wrap = true;

// ---- Byte classes and the transition table ----

enum Class : std::uint8_t {
  c_esc,
  c_bracket,
  c_digit,
  c_semi,
  c_private,
  c_inter,
  c_final,
  c_control,
  c_other,
  class_count
};

Class classify(std::uint8_t b) {
  if (b == 0x1B)
    return c_esc;
  if (b < 0x20)
    return c_control;
  if (b == '[')
    return c_bracket;
  if (b >= '0' && b <= '9')
    return c_digit;
  if (b == ';')
    return c_semi;
  if (b >= 0x3C && b <= 0x3F)
    return c_private; // < = > ?
  if (b >= 0x20 && b <= 0x2F)
    return c_inter;
  if (b >= 0x40 && b <= 0x7E)
    return c_final;
  return c_other; // ':' and 0x7F and above
}

enum Action : std::uint8_t {
  a_none,
  a_print,
  a_control,
  a_begin_csi,
  a_digit,
  a_next_param,
  a_dispatch,
  a_esc_print,
  a_esc_control
};

struct Step {
  Action action;
  State next;
};

// table[state][class]: what a byte does and where the parser goes.
constexpr std::array<std::array<Step, class_count>, state_count> table = {{
    // esc, '[', digit, ';', private, intermediate, final, control, other
    {{{a_none, escape},
      {a_print, ground},
      {a_print, ground},
      {a_print, ground},
      {a_print, ground},
      {a_print, ground},
      {a_print, ground},
      {a_control, ground},
      {a_print, ground}}},
    // ESC followed by anything but '[' is not ours: both bytes show as they are.
    {{{a_esc_print, escape},
      {a_begin_csi, csi},
      {a_esc_print, ground},
      {a_esc_print, ground},
      {a_esc_print, ground},
      {a_esc_print, ground},
      {a_esc_print, ground},
      {a_esc_control, ground},
      {a_esc_print, ground}}},
    // Inside ESC [: a new ESC starts over; controls act and the sequence goes on.
    {{{a_none, escape},
      {a_dispatch, ground},
      {a_digit, csi},
      {a_next_param, csi},
      {a_none, csi},
      {a_none, csi},
      {a_dispatch, ground},
      {a_control, csi},
      {a_none, ground}}},
}};

// ---- Screen effects ----

void line_feed() {
  int row = screen_model::cursor_row();
  if (row < screen_model::rows - 1) {
    screen_model::set_cursor(screen_model::cursor_column(), row + 1);
  } else {
    screen_model::scroll_up(0, 0, screen_model::rows - 1, screen_model::columns - 1, 1, attr);
  }
}

void print(std::uint8_t ch) {
  screen_model::write_char(ch, attr);
  int col = screen_model::cursor_column();
  if (col < screen_model::columns - 1) {
    screen_model::set_cursor(col + 1, screen_model::cursor_row());
  } else if (wrap) {
    screen_model::set_cursor(0, screen_model::cursor_row());
    line_feed();
  }
}

void control(std::uint8_t ch) {
  int col = screen_model::cursor_column(), row = screen_model::cursor_row();
  switch (ch) {
  case 7:
    screen_model::ring_bell();
    break;
  case 8:
    screen_model::set_cursor(std::max(0, col - 1), row);
    break;
  case 9: {
    // Blanks up to the next multiple of 8, counted beforehand: with wrap off the cursor
    // stays in the last column, so its position can never be the end condition.
    for (int n = 8 - col % 8; n > 0; --n)
      print(' ');
    break;
  }
  case 10:
    line_feed();
    break;
  case 13:
    screen_model::set_cursor(0, row);
    break;
  default:
    print(ch);
    break; // the PC shows other control codes as glyphs
  }
}

// ---- Colour ----

constexpr int pc_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7}; // ANSI order -> PC order

void update_attr() {
  int f = rendition.fg, b = rendition.bg;
  if (rendition.reverse)
    std::swap(f, b);
  if (rendition.conceal)
    f = b;
  attr = static_cast<std::uint8_t>((rendition.blink ? 0x80 : 0) | (b << 4) |
                                   (rendition.bold ? 0x08 : 0) | f);
}

struct SgrRule {
  int lo, hi;
  void (*apply)(int code);
};

constexpr SgrRule sgr_rules[] = {
    {0, 0, [](int) { rendition = Rendition{}; }},
    {1, 1, [](int) { rendition.bold = true; }},
    {5, 5, [](int) { rendition.blink = true; }},
    {7, 7, [](int) { rendition.reverse = true; }},
    {8, 8, [](int) { rendition.conceal = true; }},
    {22, 22, [](int) { rendition.bold = false; }},
    {25, 25, [](int) { rendition.blink = false; }},
    {27, 27, [](int) { rendition.reverse = false; }},
    {28, 28, [](int) { rendition.conceal = false; }},
    {30, 37, [](int code) { rendition.fg = pc_colour[code - 30]; }},
    {39, 39, [](int) { rendition.fg = 7; }},
    {40, 47, [](int code) { rendition.bg = pc_colour[code - 40]; }},
    {49, 49, [](int) { rendition.bg = 0; }},
};

int param(int i, int missing) {
  return i < param_count && params[i] >= 0 ? params[i] : missing;
}

void select_rendition() {
  int n = std::max(param_count, 1);
  for (int i = 0; i < n; ++i) {
    int code = param(i, 0);
    for (const auto &rule : sgr_rules)
      if (code >= rule.lo && code <= rule.hi)
        rule.apply(code);
  }
  update_attr();
}

// ---- ESC [ commands ----

void move_by(int dcol, int drow) {
  screen_model::set_cursor(screen_model::cursor_column() + dcol, screen_model::cursor_row() + drow);
}
int count() {
  return std::max(1, param(0, 1));
}

void erase_display() {
  const int last_col = screen_model::columns - 1, last_row = screen_model::rows - 1;
  int col = screen_model::cursor_column(), row = screen_model::cursor_row();
  switch (param(0, 0)) {
  case 0:
    screen_model::blank(row, col, row, last_col, attr);
    if (row < last_row)
      screen_model::blank(row + 1, 0, last_row, last_col, attr);
    break;
  case 1:
    if (row > 0)
      screen_model::blank(0, 0, row - 1, last_col, attr);
    screen_model::blank(row, 0, row, col, attr);
    break;
  default: // 2: the whole screen, and the cursor home
    screen_model::blank(0, 0, last_row, last_col, attr);
    screen_model::set_cursor(0, 0);
    break;
  }
}

void erase_line() {
  const int last_col = screen_model::columns - 1;
  int col = screen_model::cursor_column(), row = screen_model::cursor_row();
  switch (param(0, 0)) {
  case 0:
    screen_model::blank(row, col, row, last_col, attr);
    break;
  case 1:
    screen_model::blank(row, 0, row, col, attr);
    break;
  default:
    screen_model::blank(row, 0, row, last_col, attr);
    break;
  }
}

void set_mode(bool on) {
  if (param(0, 0) == 7)
    wrap = on;
}

struct Command {
  char final;
  void (*run)();
};

constexpr Command commands[] = {
    {'A', [] { move_by(0, -count()); }},
    {'B', [] { move_by(0, count()); }},
    {'C', [] { move_by(count(), 0); }},
    {'D', [] { move_by(-count(), 0); }},
    {'H',
     [] { screen_model::set_cursor(std::max(1, param(1, 1)) - 1, std::max(1, param(0, 1)) - 1); }},
    {'f',
     [] { screen_model::set_cursor(std::max(1, param(1, 1)) - 1, std::max(1, param(0, 1)) - 1); }},
    {'J', erase_display},
    {'K', erase_line},
    {'m', select_rendition},
    {'s',
     [] {
       saved_col = screen_model::cursor_column();
       saved_row = screen_model::cursor_row();
     }},
    {'u', [] { screen_model::set_cursor(saved_col, saved_row); }},
    {'h', [] { set_mode(true); }},
    {'l', [] { set_mode(false); }},
};

void dispatch(std::uint8_t final) {
  for (const auto &c : commands)
    if (c.final == static_cast<char>(final)) {
      c.run();
      return;
    }
}

void begin_sequence() {
  param_count = 0;
  param_started = false;
}

void add_digit(std::uint8_t b) {
  if (!param_started) {
    param_started = true;
    param_count = 1;
    params[0] = -1;
  }
  int &p = params[param_count - 1];
  p = std::min(max_param_value, (p < 0 ? 0 : p) * 10 + (b - '0'));
}

void next_param() {
  if (!param_started) {
    param_started = true;
    param_count = 1;
    params[0] = -1;
  }
  if (param_count < max_params)
    params[param_count++] = -1;
}

} // namespace

void reset() {
  state = ground;
  begin_sequence();
  rendition = Rendition{};
  update_attr();
  saved_col = saved_row = 0;
  wrap = true;
}

std::uint8_t attribute() {
  return attr;
}

void write(std::string_view bytes) {
  for (char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    const Step step = table[state][classify(b)];
    switch (step.action) {
    case a_none:
      break;
    case a_print:
      print(b);
      break;
    case a_control:
      control(b);
      break;
    case a_begin_csi:
      begin_sequence();
      break;
    case a_digit:
      add_digit(b);
      break;
    case a_next_param:
      next_param();
      break;
    case a_dispatch:
      dispatch(b);
      break;
    case a_esc_print:
      print(0x1B);
      if (b != 0x1B)
        print(b);
      break;
    case a_esc_control:
      print(0x1B);
      control(b);
      break;
    }
    state = step.next;
  }
}

} // namespace ansi_console
