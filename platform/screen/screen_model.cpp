// Every position is clamped to the screen and every change counts a new generation for the
// renderers. A scroll of 0 lines, or more than its region has, blanks it; a full-width one from
// the top turns the ring of rows rather than copying them.
#include "platform/screen/screen_model.h"

#include "platform/charset/cp437.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace screen_model {

namespace {

Screen the_door_screen;

// A scroll from the top with no more rows than this below its region turns the ring.
constexpr int moved_below_max = 4;

int clamp(int v, int lo, int hi) {
  return std::max(lo, std::min(hi, v));
}

} // namespace

// ---- Operations on a given screen ----

void reset(Screen &s, std::uint8_t attr) {
  s.cells.first = 0;
  for (auto &row : s.cells.slots)
    std::fill(std::begin(row), std::end(row), Cell{' ', attr});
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
  const int col = clamp(s.cursor_column, 0, columns - 1);
  const int n = int(std::min(chars.size(), std::size_t(columns - col)));
  Cell *cell = s.cells[clamp(s.cursor_row, 0, rows - 1)] + col;
  const char *from = chars.data();
  int i = 0;
#if defined(__SSE2__)
  // Sixteen, then eight cells at a time: the characters interleaved with the attribute.
  if constexpr (sizeof(Cell) == 2) {
    const __m128i attrs = _mm_set1_epi8(static_cast<char>(attr));
    for (; i + 16 <= n; i += 16) {
      const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(cell + i), _mm_unpacklo_epi8(chars, attrs));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(cell + i + 8), _mm_unpackhi_epi8(chars, attrs));
    }
    for (; i + 8 <= n; i += 8) {
      const __m128i chars = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(from + i));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(cell + i), _mm_unpacklo_epi8(chars, attrs));
    }
  }
#endif
  if constexpr (std::endian::native == std::endian::little && sizeof(Cell) == 2) {
    // Four cells at a time: each character spread into the low byte of a 16-bit lane,
    // the attribute into every high byte (a display writes whole lines of text).
    const std::uint64_t attrs = 0x0100010001000100ULL * attr;
    for (; i + 4 <= n; i += 4) {
      std::uint32_t four;
      std::memcpy(&four, from + i, 4);
      std::uint64_t lanes = four;
      lanes = (lanes | lanes << 16) & 0x0000FFFF0000FFFFULL;
      lanes = (lanes | lanes << 8) & 0x00FF00FF00FF00FFULL;
      lanes |= attrs;
      std::memcpy(static_cast<void *>(cell + i), &lanes, 8);
    }
  }
  for (; i < n; ++i)
    cell[i] = Cell{static_cast<std::uint8_t>(from[i]), attr};
  s.cursor_column = std::min(col + n, columns - 1);
  ++s.generation;
}

void blank(Screen &s, int top, int left, int bottom, int right, std::uint8_t attr) {
  top = clamp(top, 0, rows - 1);
  bottom = clamp(bottom, 0, rows - 1);
  left = clamp(left, 0, columns - 1);
  right = clamp(right, 0, columns - 1);
  // A blank row in the attribute, made again only when the attribute changes, is copied
  // into each row of the rectangle (a long display blanks a row with every line). One per
  // thread: screens are values that any thread may work on.
  thread_local Cell row[columns];
  thread_local int row_attr = -1;
  if (row_attr != attr) {
    std::fill(std::begin(row), std::end(row), Cell{' ', attr});
    row_attr = attr;
  }
  for (int r = top; r <= bottom && left <= right; ++r)
    std::memcpy(s.cells[r] + left, row, sizeof(Cell) * std::size_t(right - left + 1));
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
  if (top == 0 && left == 0 && right == columns - 1 && rows - 1 - bottom <= moved_below_max) {
    // Rows from the top, full width, with at most a few rows (a status line) below: the
    // ring turns by the lines, which moves the rows below the region up with it; they
    // are moved back down, the last first.
    s.cells.first = s.cells.slot(lines);
    for (int r = rows - 1; r > bottom; --r)
      std::memcpy(s.cells[r], s.cells[r - lines], sizeof(Cell) * columns);
  } else {
    for (int r = top; r <= bottom - lines; ++r)
      std::copy(s.cells[r + lines] + left, s.cells[r + lines] + right + 1, s.cells[r] + left);
  }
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
