// Line input echoes inside the text area, wrapping at its right edge and scrolling it;
// extended and control keys never enter a line, which holds 255 characters at most. Waits are
// on the clock, and a wait for a key ends as soon as one comes.
#include "editor/wintk/console.h"

#include "editor/wintk/windows.h"
#include "platform/clock/clock.h"
#include "platform/screen/local_screen.h"
#include "platform/screen/screen_model.h"

namespace wintk_console {

namespace {

bool monochrome = false;
int forced_monochrome = -1;
void (*key_observer)(bool) = nullptr;

constexpr std::uint8_t backspace = 8, carriage_return = 13;
constexpr std::size_t max_line = 255;

// Cursor in 1-based screen coordinates.
int column() {
  return screen_model::cursor_column() + 1;
}
int row() {
  return screen_model::cursor_row() + 1;
}
void move(int c, int r) {
  screen_model::set_cursor(c - 1, r - 1);
}

// Echo of one character at the cursor; the cursor moves on, to the next row after the
// text area's right edge, the area scrolling up when that row is below it.
void echo(std::uint8_t ch) {
  const wintk::TextArea &a = wintk::text_area();
  screen_model::write_char(ch, a.attr);
  int c = column() + 1, r = row();
  if (c > a.right) {
    c = a.left;
    if (++r > a.bottom) {
      r = a.bottom;
      screen_model::scroll_up(a.top - 1, a.left - 1, a.bottom - 1, a.right - 1, 1, a.attr);
    }
  }
  move(c, r);
}

// Takes the last echoed character back: the cursor steps back (to the end of the row
// above at the area's left edge) and the cell is blanked.
void unecho() {
  const wintk::TextArea &a = wintk::text_area();
  int c = column() - 1, r = row();
  if (c < a.left) {
    if (r <= a.top)
      return;
    c = a.right;
    --r;
  }
  move(c, r);
  screen_model::write_char(' ', a.attr);
}

} // namespace

void init_console() {
  monochrome = forced_monochrome >= 0 ? forced_monochrome == 1 : !local_screen::colour_display();
  local_screen::show_cursor(true);
}

void set_monochrome(int mono) {
  forced_monochrome = mono;
}

int detect_adapter() {
  return monochrome ? 0 : 4;
}

int video_mode() {
  return monochrome ? 7 : 3;
}

void cursor_off() {
  local_screen::show_cursor(false);
}

void cursor_on() {
  local_screen::show_cursor(true);
}

void clear_screen() {
  const wintk::TextArea &a = wintk::text_area();
  screen_model::blank(a.top - 1, a.left - 1, a.bottom - 1, a.right - 1, a.attr);
  move(a.left, a.top);
  local_screen::refresh();
}

void goto_xy(int c, int r) {
  const wintk::TextArea &a = wintk::text_area();
  move(a.left + c - 1, a.top + r - 1);
}

bool key_pressed() {
  return local_screen::key_pressed();
}

std::uint8_t read_key() {
  if (key_observer && local_screen::pending_scan == 0)
    key_observer(true);
  return local_screen::read_key();
}

void delay(int ms) {
  if (key_observer)
    key_observer(false);
  local_screen::refresh_now();
  pc_clock::clock().wait(ms, nullptr, 0);
}

bool wait_for_key(int ms) {
  if (key_pressed())
    return true;
  local_screen::refresh_now();
  const int fd = local_screen::keyboard_fd();
  const int settle = local_screen::key_wait_ms();
  pc_clock::clock().wait(settle >= 0 && settle < ms ? settle : ms, &fd, fd >= 0 ? 1 : 0);
  return key_pressed();
}

std::string read_line() {
  std::string line;
  for (;;) {
    const std::uint8_t k = read_key();
    if (k == 0) { // an extended key: its scan code is taken and ignored
      read_key();
      continue;
    }
    if (k == carriage_return)
      break;
    if (k == backspace) {
      if (!line.empty()) {
        line.pop_back();
        unecho();
      }
    } else if (k >= 32) { // control keys (Esc, Tab) are not part of a line
      if (line.size() < max_line) {
        line += static_cast<char>(k);
        echo(k);
      }
    }
    local_screen::refresh();
  }
  local_screen::refresh();
  return line;
}

void set_key_observer(void (*observer)(bool)) {
  key_observer = observer;
}

} // namespace wintk_console
