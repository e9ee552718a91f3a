// The ANSI console: a table-driven state machine over byte classes, the ESC [ command
// table, and the colour (SGR) rules in PC colour order, on a given parser and screen.
#include "platform/screen/ansi_console.h"

#include "platform/screen/screen_model.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ansi_console {

namespace {

// ---- State ----

enum State : std::uint8_t { ground, escape, csi, state_count };

constexpr int max_param_value = 9999;

// What every step works on: one parser and the screen it writes onto.
struct Console {
  Parser &p;
  screen_model::Screen &s;
};

Parser door_parser;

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

void line_feed(Console &c) {
  const int row = c.s.cursor_row;
  if (row < screen_model::rows - 1)
    screen_model::set_cursor(c.s, c.s.cursor_column, row + 1);
  else
    screen_model::scroll_up(c.s, 0, 0, screen_model::rows - 1, screen_model::columns - 1, 1,
                            c.p.attr);
}

void print(Console &c, std::uint8_t ch) {
  screen_model::write_char(c.s, ch, c.p.attr);
  const int col = c.s.cursor_column;
  if (col < screen_model::columns - 1) {
    screen_model::set_cursor(c.s, col + 1, c.s.cursor_row);
  } else if (c.p.wrap) {
    screen_model::set_cursor(c.s, 0, c.s.cursor_row);
    line_feed(c);
  }
}

void control(Console &c, std::uint8_t ch) {
  const int col = c.s.cursor_column, row = c.s.cursor_row;
  switch (ch) {
  case 7:
    screen_model::ring_bell(c.s);
    break;
  case 8:
    screen_model::set_cursor(c.s, std::max(0, col - 1), row);
    break;
  case 9: {
    // Blanks up to the next multiple of 8, counted beforehand: with wrap off the cursor
    // stays in the last column, so its position can never be the end condition.
    for (int n = 8 - col % 8; n > 0; --n)
      print(c, ' ');
    break;
  }
  case 10:
    line_feed(c);
    break;
  case 13:
    screen_model::set_cursor(c.s, 0, row);
    break;
  default:
    print(c, ch);
    break; // the PC shows other control codes as glyphs
  }
}

// ---- Colour ----

constexpr int pc_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7}; // ANSI order -> PC order

std::uint8_t attr_of(const Rendition &r) {
  int f = r.fg, b = r.bg;
  if (r.reverse)
    std::swap(f, b);
  if (r.conceal)
    f = b;
  return static_cast<std::uint8_t>((r.blink ? 0x80 : 0) | (b << 4) | (r.bold ? 0x08 : 0) | f);
}

struct SgrRule {
  int lo, hi;
  void (*apply)(Rendition &r, int code);
};

constexpr SgrRule sgr_rules[] = {
    {0, 0, [](Rendition &r, int) { r = Rendition{}; }},
    {1, 1, [](Rendition &r, int) { r.bold = true; }},
    {5, 5, [](Rendition &r, int) { r.blink = true; }},
    {7, 7, [](Rendition &r, int) { r.reverse = true; }},
    {8, 8, [](Rendition &r, int) { r.conceal = true; }},
    {22, 22, [](Rendition &r, int) { r.bold = false; }},
    {25, 25, [](Rendition &r, int) { r.blink = false; }},
    {27, 27, [](Rendition &r, int) { r.reverse = false; }},
    {28, 28, [](Rendition &r, int) { r.conceal = false; }},
    {30, 37, [](Rendition &r, int code) { r.fg = pc_colour[code - 30]; }},
    {39, 39, [](Rendition &r, int) { r.fg = 7; }},
    {40, 47, [](Rendition &r, int code) { r.bg = pc_colour[code - 40]; }},
    {49, 49, [](Rendition &r, int) { r.bg = 0; }},
};

int param(const Parser &p, int i, int missing) {
  return i < p.param_count && p.params[i] >= 0 ? p.params[i] : missing;
}

using SgrApply = void (*)(Rendition &r, int code);
constexpr int sgr_codes = 50; // the rules cover codes below this

// The rules by code: an ANSI screen sends a colour with every line.
constexpr std::array<SgrApply, sgr_codes> sgr_by_code = [] {
  std::array<SgrApply, sgr_codes> by_code{};
  for (const auto &rule : sgr_rules) {
    if (rule.hi >= sgr_codes)
      throw "an SGR rule past the table"; // stops the build: not a constant
    for (int code = rule.lo; code <= rule.hi; ++code)
      by_code[std::size_t(code)] = rule.apply;
  }
  return by_code;
}();

void apply_sgr(Rendition &r, int code) {
  if (code < sgr_codes && sgr_by_code[std::size_t(code)])
    sgr_by_code[std::size_t(code)](r, code);
}

void select_rendition(Console &c) {
  const int n = std::max(c.p.param_count, 1);
  for (int i = 0; i < n; ++i)
    apply_sgr(c.p.rendition, param(c.p, i, 0));
  c.p.attr = attr_of(c.p.rendition);
}

// A whole colour sequence's digits and semicolons (between ESC [ and m), applied as they
// are read: the values the parameter list would hold, in the same order, the last one
// taking in every further value once the list is full.
void select_rendition_from(Parser &p, std::string_view values) {
  int value = -1, index = 0;
  for (const char b : values) {
    if (b != ';') {
      value = std::min(max_param_value, std::max(value, 0) * 10 + (b - '0'));
    } else if (index < max_params - 1) {
      apply_sgr(p.rendition, std::max(value, 0));
      value = -1;
      ++index;
    }
  }
  apply_sgr(p.rendition, std::max(value, 0));
  p.attr = attr_of(p.rendition);
}

// ---- ESC [ commands ----

void move_by(Console &c, int dcol, int drow) {
  screen_model::set_cursor(c.s, c.s.cursor_column + dcol, c.s.cursor_row + drow);
}
int count(const Console &c) {
  return std::max(1, param(c.p, 0, 1));
}

void move_to(Console &c) {
  screen_model::set_cursor(c.s, std::max(1, param(c.p, 1, 1)) - 1,
                           std::max(1, param(c.p, 0, 1)) - 1);
}

void erase_display(Console &c) {
  const int last_col = screen_model::columns - 1, last_row = screen_model::rows - 1;
  const int col = c.s.cursor_column, row = c.s.cursor_row;
  const std::uint8_t attr = c.p.attr;
  switch (param(c.p, 0, 0)) {
  case 0:
    screen_model::blank(c.s, row, col, row, last_col, attr);
    if (row < last_row)
      screen_model::blank(c.s, row + 1, 0, last_row, last_col, attr);
    break;
  case 1:
    if (row > 0)
      screen_model::blank(c.s, 0, 0, row - 1, last_col, attr);
    screen_model::blank(c.s, row, 0, row, col, attr);
    break;
  default: // 2: the whole screen, and the cursor home
    screen_model::blank(c.s, 0, 0, last_row, last_col, attr);
    screen_model::set_cursor(c.s, 0, 0);
    break;
  }
}

void erase_line(Console &c) {
  const int last_col = screen_model::columns - 1;
  const int col = c.s.cursor_column, row = c.s.cursor_row;
  switch (param(c.p, 0, 0)) {
  case 0:
    screen_model::blank(c.s, row, col, row, last_col, c.p.attr);
    break;
  case 1:
    screen_model::blank(c.s, row, 0, row, col, c.p.attr);
    break;
  default:
    screen_model::blank(c.s, row, 0, row, last_col, c.p.attr);
    break;
  }
}

void set_mode(Console &c, bool on) {
  if (param(c.p, 0, 0) == 7)
    c.p.wrap = on;
}

struct Command {
  char final;
  void (*run)(Console &c);
};

constexpr Command commands[] = {
    {'A', [](Console &c) { move_by(c, 0, -count(c)); }},
    {'B', [](Console &c) { move_by(c, 0, count(c)); }},
    {'C', [](Console &c) { move_by(c, count(c), 0); }},
    {'D', [](Console &c) { move_by(c, -count(c), 0); }},
    {'H', move_to},
    {'f', move_to},
    {'J', erase_display},
    {'K', erase_line},
    {'m', select_rendition},
    {'s',
     [](Console &c) {
       c.p.saved_column = c.s.cursor_column;
       c.p.saved_row = c.s.cursor_row;
     }},
    {'u', [](Console &c) { screen_model::set_cursor(c.s, c.p.saved_column, c.p.saved_row); }},
    {'h', [](Console &c) { set_mode(c, true); }},
    {'l', [](Console &c) { set_mode(c, false); }},
};

void dispatch(Console &c, std::uint8_t final) {
  for (const auto &command : commands)
    if (command.final == static_cast<char>(final)) {
      command.run(c);
      return;
    }
}

void begin_sequence(Parser &p) {
  p.param_count = 0;
  p.param_started = false;
}

void start_params(Parser &p) {
  if (!p.param_started) {
    p.param_started = true;
    p.param_count = 1;
    p.params[0] = -1;
  }
}

void add_digit(Parser &p, std::uint8_t b) {
  start_params(p);
  int &v = p.params[p.param_count - 1];
  v = std::min(max_param_value, (v < 0 ? 0 : v) * 10 + (b - '0'));
}

void next_param(Parser &p) {
  start_params(p);
  if (p.param_count < max_params)
    p.params[p.param_count++] = -1;
}

// Where the eight bytes of the word hold a control code (below 0x20) or the byte stop:
// the top bit of each such byte set (of the first one exactly; bytes after it may be
// marked too, by the borrow), nothing when none is.
std::uint64_t control_or_stop(std::uint64_t word, char stop) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  const std::uint64_t same = word ^ (ones * static_cast<std::uint8_t>(stop));
  return (((word - ones * 0x20) & ~word) | ((same - ones) & ~same)) & ones * 0x80;
}

// How many of the first limit bytes (at least one, which the caller has looked at) come
// before a control code or the byte stop ('\0', a control code, adds none). Text comes
// in long runs: it is looked at sixteen bytes at a time where the processor has it, else
// eight, and the byte that ends the run is found in the mask of the bytes looked at.
std::size_t printable_run(const char *p, std::size_t limit, char stop = '\0') {
  std::size_t n = 1;
#if defined(__SSE2__)
  // A byte is no control code when the larger of it and a space is itself.
  const __m128i space = _mm_set1_epi8(0x20), stops = _mm_set1_epi8(stop);
  for (; n + 16 <= limit; n += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + n));
    const __m128i plain =
        _mm_andnot_si128(_mm_cmpeq_epi8(v, stops), _mm_cmpeq_epi8(_mm_max_epu8(v, space), v));
    const unsigned ends = ~unsigned(_mm_movemask_epi8(plain)) & 0xFFFFu;
    if (ends != 0)
      return n + std::size_t(std::countr_zero(ends));
  }
#endif
  for (std::uint64_t word; n + 8 <= limit; n += 8) {
    std::memcpy(&word, p + n, 8);
    if (const std::uint64_t ends = control_or_stop(word, stop); ends != 0)
      return n + std::size_t(std::countr_zero(ends) / 8);
  }
  while (n < limit && static_cast<std::uint8_t>(p[n]) >= 0x20 && p[n] != stop)
    ++n;
  return n;
}

// Where a colour sequence that starts at ESC at from ends: the index of its 'm' when the
// bytes hold all of it as ESC [, digits and semicolons, and 'm'; npos otherwise.
std::size_t colour_sequence_end(std::string_view bytes, std::size_t from) {
  if (from + 2 >= bytes.size() || bytes[from + 1] != '[')
    return std::string_view::npos;
  for (std::size_t k = from + 2; k < bytes.size(); ++k) {
    const char b = bytes[k];
    if (b == 'm')
      return k;
    if ((b < '0' || b > '9') && b != ';')
      break;
  }
  return std::string_view::npos;
}

} // namespace

void write(Parser &parser, screen_model::Screen &screen, std::string_view bytes) {
  Console c{parser, screen};
  if (bytes.size() == 1 && parser.state == ground &&
      classify(std::uint8_t(bytes[0])) == c_control) {
    control(c, std::uint8_t(bytes[0])); // a line's CR on its own
    return;
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    if (parser.state == ground && b >= 0x20) {
      // A run of printable text short of the row's last column goes into the cells at
      // once; the last column's character takes the single-character path and its wrap.
      const std::size_t room = std::size_t(screen_model::columns - 1 - screen.cursor_column);
      const std::size_t limit = std::min(room, bytes.size() - i);
      const std::size_t n = printable_run(bytes.data() + i, limit);
      if (n <= room) {
        screen_model::write_run(screen, bytes.substr(i, n), parser.attr);
        i += n - 1;
        continue;
      }
    }
    if (parser.state == ground && b == 0x1B) {
      // A whole colour sequence (an ANSI screen sends one with every line) takes the
      // same steps as the table would give it, without walking the table byte by byte.
      const std::size_t end = colour_sequence_end(bytes, i);
      if (end != std::string_view::npos) {
        select_rendition_from(parser, bytes.substr(i + 2, end - (i + 2)));
        i = end;
        continue;
      }
    }
    const State from = parser.state < state_count ? State(parser.state) : ground;
    const Step step = table[from][classify(b)];
    switch (step.action) {
    case a_none:
      break;
    case a_print:
      print(c, b);
      break;
    case a_control:
      control(c, b);
      break;
    case a_begin_csi:
      begin_sequence(parser);
      break;
    case a_digit:
      add_digit(parser, b);
      break;
    case a_next_param:
      next_param(parser);
      break;
    case a_dispatch:
      dispatch(c, b);
      break;
    case a_esc_print:
      print(c, 0x1B);
      if (b != 0x1B)
        print(c, b);
      break;
    case a_esc_control:
      print(c, 0x1B);
      control(c, b);
      break;
    }
    parser.state = step.next;
  }
}

// ---- The door's console ----

void reset() {
  door_parser = Parser{};
}

std::uint8_t attribute() {
  return door_parser.attr;
}

void write(std::string_view bytes) {
  write(door_parser, screen_model::door_screen(), bytes);
}

std::size_t plain_span(std::string_view text, std::size_t from, int &width, char stop) {
  std::size_t i = from;
  while (i < text.size()) {
    if (static_cast<std::uint8_t>(text[i]) >= 0x20 && text[i] != stop) {
      const std::size_t n = printable_run(text.data() + i, text.size() - i, stop);
      width += int(n);
      i += n;
      continue;
    }
    const std::size_t end =
        text[i] == '\x1b' ? colour_sequence_end(text, i) : std::string_view::npos;
    if (end == std::string_view::npos)
      break;
    i = end + 1;
  }
  return i;
}

bool idle() {
  return door_parser.state == ground;
}

namespace {

// Whether a colour sequence's values (between ESC [ and m) hold a 0 (or an empty value)
// among those applied one by one: the colour after it does not depend on the colour
// before the sequence.
bool resets_colour(std::string_view values) {
  std::size_t index = 0;
  bool digits = false, nonzero = false;
  for (const char b : values) {
    if (b == ';') {
      if (!nonzero)
        return true;
      if (++index >= max_params - 1)
        return false; // later values run together into the last one
      digits = nonzero = false;
    } else {
      digits = true;
      nonzero = nonzero || b != '0';
    }
  }
  return !nonzero || !digits;
}

} // namespace

void take_colours(std::string_view text) {
  // Only the last sequence that resets the colour, and those after it, can matter: the
  // search goes back from the end to it, then the sequences are applied in order.
  std::size_t from = 0;
  for (std::size_t i = text.rfind('\x1b'); i != std::string_view::npos;
       i = i == 0 ? std::string_view::npos : text.rfind('\x1b', i - 1)) {
    const std::size_t end = colour_sequence_end(text, i);
    if (end != std::string_view::npos && resets_colour(text.substr(i + 2, end - (i + 2)))) {
      from = i;
      break;
    }
  }
  for (std::size_t i = text.find('\x1b', from); i != std::string_view::npos;
       i = text.find('\x1b', i + 1)) {
    const std::size_t end = colour_sequence_end(text, i);
    if (end == std::string_view::npos)
      continue; // not a colour sequence: the caller gave other text
    select_rendition_from(door_parser, text.substr(i + 2, end - (i + 2)));
    i = end;
  }
}

} // namespace ansi_console
