// Only cells changed since the last draw are painted, and every cell once the terminal cannot
// be trusted (opened, resumed, resized); keys are never read through ncurses, and SIGWINCH is
// ours. A terminal smaller than the screen shows its top left and says so on its last row.
#include "platform/screen/terminal.h"

#include "platform/charset/cp437.h"
#include "platform/screen/keys.h"
#include "platform/screen/screen_diff.h"
#include "platform/screen/screen_model.h"
#include "platform/screen/terminal_type.h"

#include <algorithm>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <cwchar>
#include <iterator>
#include <langinfo.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace terminal {

namespace {

SCREEN *screen = nullptr;
bool is_open = false;
bool suspended = false;
bool is_utf8 = false;
bool alternate_screen = false; // the terminal has one, and leaving it hides our screen
bool cursor_visible = true;    // as the program last asked

// The screen as the last draw painted it; not valid when the terminal's contents cannot
// be trusted (just opened, resumed after an outside program, resized).
screen_model::Screen shown;
bool shown_valid = false;

// Set by SIGWINCH; the next draw takes the new size and repaints.
volatile std::sig_atomic_t size_changed = 0;
struct sigaction saved_winch;

extern "C" void on_size_change(int) {
  size_changed = 1;
}

void catch_size_changes() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_size_change;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, &saved_winch);
}

// The terminal's size now, for ncurses; nothing when it cannot be read.
void take_new_size() {
  size_changed = 0;
  struct winsize ws;
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resizeterm(ws.ws_row, ws.ws_col);
  werase(stdscr); // a larger terminal: nothing but the screen at its top left
  clearok(curscr, TRUE);
}

enum class Palette { none, eight, sixteen };
Palette palette = Palette::none;

constexpr short curses_colour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

void set_up_colours() {
  if (!has_colors() || start_color() == ERR)
    return;
  if (COLORS >= 16 && COLOR_PAIRS > 128) {
    palette = Palette::sixteen;
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 16; ++fg)
        init_pair(static_cast<short>(1 + bg * 16 + fg),
                  static_cast<short>(curses_colour[fg & 7] + (fg & 8)), curses_colour[bg]);
  } else if (COLORS >= 8) {
    // With 64 pairs the last one (white on white) is left out and shows in pair 0.
    palette = Palette::eight;
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 8; ++fg)
        if (1 + bg * 8 + fg < COLOR_PAIRS)
          init_pair(static_cast<short>(1 + bg * 8 + fg), curses_colour[fg], curses_colour[bg]);
  }
}

// The curses form of a PC attribute: blink bit 7, background bits 4-6, bright bit 3.
void curses_attr(std::uint8_t a, attr_t &attrs, short &pair) {
  const int fg = a & 0x0F, bg = (a >> 4) & 0x07;
  attrs = (a & 0x80) ? A_BLINK : A_NORMAL;
  switch (palette) {
  case Palette::sixteen:
    pair = static_cast<short>(1 + bg * 16 + fg);
    break;
  case Palette::eight:
    pair = static_cast<short>(1 + bg * 8 + (fg & 7));
    if (pair >= COLOR_PAIRS)
      pair = 0;
    if (fg & 8)
      attrs |= A_BOLD;
    break;
  case Palette::none:
    pair = 0;
    if (bg != 0)
      attrs |= A_REVERSE;
    if (fg & 8)
      attrs |= A_BOLD;
    break;
  }
}

// terminfo's own key strings: the decoder accepts them besides the built-in ones.
void add_terminfo_keys() {
  struct Cap {
    const char *name;
    std::uint8_t scan;
  };
  using namespace keys::scan;
  static constexpr Cap caps[] = {
      {"kf1", f1},        {"kf2", f2},         {"kf3", f3},        {"kf4", f4},
      {"kf5", f5},        {"kf6", f6},         {"kf7", f7},        {"kf8", f8},
      {"kf9", f9},        {"kf10", f10},       {"kf11", f11},      {"kf12", f12},
      {"kf13", shift_f1}, {"kf14", shift_f2},  {"kf15", shift_f3}, {"kf16", shift_f4},
      {"kf17", shift_f5}, {"kf18", shift_f6},  {"kf19", shift_f7}, {"kf20", shift_f8},
      {"kf21", shift_f9}, {"kf22", shift_f10}, {"khome", home},    {"kend", end},
      {"kpp", page_up},   {"knp", page_down},  {"kich1", insert},  {"kdch1", del},
      {"kcuu1", up},      {"kcud1", down},     {"kcub1", left},    {"kcuf1", right},
  };
  for (const auto &c : caps) {
    const char *s = tigetstr(c.name);
    if (s && s != reinterpret_cast<char *>(-1))
      keys::add_sequence(s, c.scan);
  }
}

void choose_locale() {
  // Only the character type: number formats and the rest stay the C locale's.
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
    std::setlocale(LC_CTYPE, "C.UTF-8");
  is_utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// Shown on the terminal's last row when it cannot hold the whole screen: the longest
// wording that fits the width, the shortest one cut to it on a very narrow terminal.
void paint_too_small_notice(int row) {
  const std::string size = std::to_string(COLS) + "x" + std::to_string(LINES);
  const std::string screen =
      std::to_string(screen_model::columns) + "x" + std::to_string(screen_model::rows);
  const std::string wordings[] = {
      " Terminal " + size + " is smaller than the " + screen + " screen: top left shown ",
      " Terminal " + size + " is smaller than " + screen + ": top left shown ",
      " Terminal " + size + " < " + screen + ": top left shown ",
      " " + size + " < " + screen + " ",
      " too small ",
  };
  std::string text = wordings[std::size(wordings) - 1];
  for (const std::string &w : wordings)
    if (static_cast<int>(w.size()) <= COLS) {
      text = w;
      break;
    }
  wmove(stdscr, row, 0);
  wclrtoeol(stdscr);
  wattr_set(stdscr, A_REVERSE, 0, nullptr);
  waddnstr(stdscr, text.c_str(), COLS);
  wattr_set(stdscr, A_NORMAL, 0, nullptr);
}

// The curses character of each attribute with a blank, made once per palette: a cell's
// character is its attribute's with the glyph in place of the blank.
cchar_t attr_blank[256];
bool attr_blank_made[256] = {};

void forget_attr_blanks() {
  std::fill(std::begin(attr_blank_made), std::end(attr_blank_made), false);
}

// The curses character of one cell.
cchar_t curses_cell(const screen_model::Cell &cell) {
  if (!attr_blank_made[cell.attr]) {
    attr_t attrs = A_NORMAL;
    short pair = 0;
    curses_attr(cell.attr, attrs, pair);
    const wchar_t blank[2] = {L' ', 0};
    setcchar(&attr_blank[cell.attr], blank, attrs, pair, nullptr);
    attr_blank_made[cell.attr] = true;
  }
  cchar_t cc = attr_blank[cell.attr];
  cc.chars[0] = static_cast<wchar_t>(cp437::to_unicode(cell.ch));
  return cc;
}

// Cells column .. end - 1 of one row. In a UTF-8 locale every glyph of code page 437 is
// one column wide, so a run goes into the window as one copy of its cells (the cursor
// does not move, nothing wraps); elsewhere each cell is added as a character, which
// lets the library stand in for a glyph it cannot show.
void paint_cells(const screen_model::Screen &now, int row, int column, int end) {
  if (!is_utf8) {
    for (int c = column; c < end; ++c) {
      const cchar_t cc = curses_cell(now.cells[row][c]);
      mvwadd_wch(stdscr, row, c, &cc); // the last cell reports ERR (no room) but is drawn
    }
    return;
  }
  cchar_t run[screen_model::columns];
  for (int c = column; c < end; ++c)
    run[c - column] = curses_cell(now.cells[row][c]);
  mvwadd_wchnstr(stdscr, row, column, run, end - column);
}

// The changed runs of the screen at the terminal's top left, as much as fits; on a
// terminal smaller than the screen its last row says so instead of showing a screen row.
void paint(const screen_model::Screen &now, const screen_diff::Changes &changes) {
  const bool too_small = LINES < screen_model::rows || COLS < screen_model::columns;
  int max_rows = LINES < screen_model::rows ? LINES : screen_model::rows;
  if (too_small && max_rows == LINES)
    --max_rows;
  const int max_cols = COLS < screen_model::columns ? COLS : screen_model::columns;
  for (const screen_diff::Run &run : changes.runs) {
    if (run.row >= max_rows)
      continue;
    const int end = run.column + run.length < max_cols ? run.column + run.length : max_cols;
    if (end > run.column)
      paint_cells(now, run.row, run.column, end);
  }
  if (too_small)
    paint_too_small_notice(LINES - 1);
  if (max_rows <= 0 || max_cols <= 0)
    return;
  wmove(stdscr, changes.cursor_row < max_rows ? changes.cursor_row : max_rows - 1,
        changes.cursor_column < max_cols ? changes.cursor_column : max_cols - 1);
}

bool blank_cell(std::uint8_t ch) {
  return ch == ' ' || ch == 0 || ch == 255;
}

// After the terminal is back on its ordinary screen: the model's rows down to the last
// one that holds text, each cut to the terminal's width, in the locale's character set,
// so the door's last messages stay readable with the cursor on the line below them.
void print_last_screen() {
  int last = -1;
  for (int r = 0; r < screen_model::rows; ++r)
    for (int c = 0; c < screen_model::columns; ++c)
      if (!blank_cell(screen_model::cell(c, r).ch))
        last = r;
  const int width = COLS > 0 && COLS < screen_model::columns ? COLS : screen_model::columns;
  std::string out;
  for (int r = 0; r <= last; ++r) {
    int end = width;
    while (end > 0 && blank_cell(screen_model::cell(end - 1, r).ch))
      --end;
    for (int c = 0; c < end; ++c) {
      char mb[MB_LEN_MAX];
      std::mbstate_t state{};
      const wchar_t wc = static_cast<wchar_t>(cp437::to_unicode(screen_model::cell(c, r).ch));
      const std::size_t n = std::wcrtomb(mb, wc, &state);
      if (n == static_cast<std::size_t>(-1))
        out += '?';
      else
        out.append(mb, n);
    }
    out += "\r\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

// The signals newterm catches when their handling is the default one (SIGWINCH is ours).
constexpr int curses_signals[] = {SIGINT, SIGTERM, SIGTSTP};

// Whether the terminfo entry newterm loaded can move the cursor to any cell.
bool addresses_cursor() {
  const char *cup = tigetstr("cup");
  return cup && cup != reinterpret_cast<char *>(-1) && *cup;
}

void give_back() {
  if (!suspended) {
    curs_set(1); // the shell gets its cursor back whatever the program hid
    endwin();
  }
  sigaction(SIGWINCH, &saved_winch, nullptr);
  is_open = false;
  suspended = false;
}

} // namespace

Fit fit_by_name() {
  if (!isatty(0) || !isatty(1))
    return Fit::not_a_terminal;
  const char *term = std::getenv("TERM");
  if (!term || !*term || std::strcmp(term, "dumb") == 0)
    return Fit::no_cursor;
  return Fit::drawable;
}

Fit fit() {
  const Fit by_name = fit_by_name();
  if (by_name != Fit::drawable || is_open)
    return by_name;
  return terminal_type::addresses_cursor(std::getenv("TERM")) ? Fit::drawable : Fit::no_cursor;
}

bool usable() {
  return fit() == Fit::drawable;
}

std::string no_cursor_text() {
  const char *term = std::getenv("TERM");
  if (!term || !*term)
    return "TERM is not set";
  return std::string("the terminal (TERM=") + term + ") cannot address the cursor";
}

bool open() {
  if (is_open)
    return true;
  choose_locale();
  catch_size_changes(); // ours, before newterm: ncurses then leaves SIGWINCH alone
  // The handlers ncurses sets where none were, kept to be put back if the type will not do.
  struct sigaction before[std::size(curses_signals)];
  for (std::size_t i = 0; i < std::size(curses_signals); ++i)
    sigaction(curses_signals[i], nullptr, &before[i]);
  screen = newterm(nullptr, stdout, stdin);
  if (screen)
    set_term(screen);
  if (screen && !addresses_cursor()) {
    // A type terminfo knows that cannot move the cursor: nothing has been drawn yet, and
    // the line settings newterm changed and its handlers are put back.
    reset_shell_mode();
    delscreen(screen);
    screen = nullptr;
    for (std::size_t i = 0; i < std::size(curses_signals); ++i)
      sigaction(curses_signals[i], &before[i], nullptr);
  }
  if (!screen) {
    sigaction(SIGWINCH, &saved_winch, nullptr);
    return false;
  }
  raw();
  noecho();
  nonl();
  keypad(stdscr, FALSE); // keys are read and decoded by us, never by getch()
  intrflush(stdscr, FALSE);
  typeahead(-1); // drawing must not look at (or swallow) the keyboard
  scrollok(stdscr, FALSE);
  curs_set(cursor_visible ? 1 : 0);
  set_up_colours();
  forget_attr_blanks();
  add_terminfo_keys();
  const char *leave = tigetstr("rmcup");
  alternate_screen = leave && leave != reinterpret_cast<char *>(-1) && *leave;
  is_open = true;
  suspended = false;
  shown_valid = false;
  clearok(curscr, TRUE);
  draw();
  return true;
}

void close() {
  if (is_open)
    give_back();
}

void close_leaving_screen() {
  if (!is_open)
    return;
  give_back();
  // Without an alternate screen the terminal still shows ours as it was.
  if (alternate_screen)
    print_last_screen();
}

bool active() {
  return is_open && !suspended;
}
bool utf8() {
  return is_utf8;
}

bool size_change_pending() {
  return active() && size_changed != 0;
}

void draw() {
  if (!active())
    return;
  if (size_changed) {
    take_new_size();
    shown_valid = false;
  }
  const screen_model::Screen &now = screen_model::door_screen();
  paint(now, screen_diff::changes(shown_valid ? &shown : nullptr, now));
  shown = now;
  shown_valid = true;
  wnoutrefresh(stdscr);
  doupdate();
  for (int n = screen_model::take_bells(); n > 0; --n)
    beep();
}

// The program that gets the terminal (the sysop's shell) starts below the door's last
// screen, so what the door said before it ("Type EXIT to return to ...") stays readable.
void suspend() {
  if (!active())
    return;
  def_prog_mode();
  curs_set(1);
  endwin();
  suspended = true;
  if (alternate_screen)
    print_last_screen();
}

void resume() {
  if (!is_open || !suspended)
    return;
  reset_prog_mode();
  suspended = false;
  curs_set(cursor_visible ? 1 : 0);
  shown_valid = false;
  clearok(curscr, TRUE); // the outside program left who knows what: repaint every cell
  draw();
}

bool colours() {
  return is_open && palette != Palette::none;
}

void show_cursor(bool visible) {
  cursor_visible = visible;
  if (active())
    curs_set(visible ? 1 : 0);
}

int input_fd() {
  return 0;
}

} // namespace terminal
