// Output never waits on the caller's answer: the keyboard poll and the carrier check are
// hooks, the line count only counts up to one below the cancel value, and only the named
// operations give it its other values.
#include "runtime/display.h"

#include "common/pcboard_records.h"
#include "platform/screen/local_screen.h"
#include "runtime/call_values.h"
#include "runtime/core/call_state.h"
#include "runtime/core/pcboard_io.h"
#include "runtime/core/port.h"
#include "runtime/debug_log.h"

#include <algorithm>

namespace display {

Local local;

void Local::reset() {
  *this = Local{};
}

namespace {

constexpr char esc = 27;
constexpr char bel = 7;

// One look at the local keyboard, through start-up's hook.
void poll_keyboard() {
  if (local.hooks.keyboard_poll)
    local.hooks.keyboard_poll();
}

// Whether the caller's output is copied to the local screen.
bool copied_locally() {
  return pcboard_records::flag_on(pcboard_io::pcb_sys.display_flag) &&
         call_state::standard_interface;
}

// The local copy of a text that goes out whole, the cursor being at column c, row r.
void show_locally(std::string_view text, int c, int r) {
  if (!copied_locally())
    return;
  if (r > 23 && local_screen::status_shown) {
    // Output that drifted into the status rows is pulled back above them.
    local_screen::set_cursor(c, 23);
    local_screen::bios_write("\n");
  }
  if (text[0] == '\n') {
    local_screen::bios_write("\n");
    return;
  }
  if (text[0] == bel && pcboard_io::pcb_sys.caller_alarm_flag[0] == ' ')
    text.remove_prefix(1);
  local_screen::dos_console_write(text);
}

// A text to the caller's line (through com_send, or com_send_whole for text the line
// takes now), the debug log and the printer.
void send_out(std::string_view text, void (*send)(std::string_view) = port::com_send) {
  if (!call_state::local_caller)
    send(text);
  debug_log::write(text);
  if (call_values::printer_echo)
    pcboard_io::print_text(text);
}

void send_whole(std::string_view text, int c, int r) {
  send_out(text);
  show_locally(text, c, r);
}

// The local copy of one character at the cursor.
void show_char_locally(char ch) {
  show_locally(std::string_view(&ch, 1), local_screen::cursor_column(), local_screen::cursor_row());
}

// The local copy of a line end: CR and then LF, each as show_locally takes it. Unless the
// cursor has drifted into the status rows (where each is pulled back), that is one CR
// on the ANSI console and one LF by the BIOS writer.
void show_line_end_locally() {
  if (!copied_locally())
    return;
  if (local_screen::cursor_row() > 23 && local_screen::status_shown) {
    show_char_locally('\r');
    show_char_locally('\n');
    return;
  }
  local_screen::line_end();
}

// Counts n shown lines. Counting alone never reaches the cancel value: it stops one
// below it (far above any page length, so paging still comes), and a cancelled
// count stays cancelled. Only a cancel stops the output, never a long file. A
// negative count is a non-stop state (the caller's NS, the log-off text): lines leave
// it as it is, so however long the output no "More:" comes until the next prompt or
// pause sets a count again.
void count_lines(int n = 1) {
  if (local.line_count >= 0 && local.line_count < lines_cancelled - 1)
    local.line_count = std::int16_t(std::min(local.line_count + n, lines_cancelled - 1));
}

} // namespace

void cancel() {
  local.line_count = lines_cancelled;
}
void non_stop() {
  local.line_count = lines_non_stop;
}
void no_pause_for_logoff() {
  local.line_count = lines_logoff;
}
void new_page() {
  local.line_count = 1;
}
void screen_cleared() {
  local.line_count = 0;
}
bool output_cancelled() {
  return local.line_count >= lines_cancelled;
}

void set_default_colour(std::string_view attribute_code, std::string_view colour_code) {
  colour_table[0] = std::string(attribute_code) + ";" + std::string(colour_code);
}

void display_text(std::string_view text) {
  poll_keyboard();
  while (!text.empty()) {
    const int c = local_screen::cursor_column();
    const int r = local_screen::cursor_row();
    if (r > 20 && text.size() > 1 && text.size() + c > 80) {
      // Near the bottom a long text is cut so that one piece ends exactly in column 80.
      const std::size_t n = std::size_t(80 - c);
      display_text(text.substr(0, n));
      display_char(text[n]);
      text.remove_prefix(n + 1);
      continue;
    }
    send_whole(text, c, r);
    return;
  }
}

void display_char(char c) {
  display_text(std::string_view(&c, 1));
}

void display_spaces(int n) {
  display_text(std::string(std::size_t(n & 0xFF), ' '));
}

void beep() {
  display_char(bel);
}

void new_line() {
  port::wait_tx_room();
  // CR and LF leave as one text after one look at the keyboard (a display ends every
  // line so); the local screen takes them one at a time, each its own way.
  poll_keyboard();
  send_out("\r\n");
  show_line_end_locally();
  count_lines();
  if (local.hooks.carrier_check)
    local.hooks.carrier_check();
}

void display_line(std::string_view text) {
  display_text(text);
  new_line();
}

bool lines_whole() {
  return !copied_locally() || local_screen::lines_whole();
}

int line_room(bool first) {
  if (!copied_locally())
    return 1 << 30;
  return first ? 80 - local_screen::cursor_column() : 79;
}

void display_lines(std::string_view lines, int count) {
  poll_keyboard();
  if (output_cancelled()) {
    // A cancel at the first line's look stops after that line, as one at a time.
    lines = lines.substr(0, lines.find('\n') + 1);
    count = 1;
  }
  send_out(lines, port::com_send_whole);
  if (copied_locally())
    local_screen::console_lines(lines, count);
  count_lines(count);
  if (local.hooks.carrier_check)
    local.hooks.carrier_check();
}

void clear_screen() {
  display_text(clear_sequence);
}

void show_pending() {
  local_screen::refresh_now();
  port::flush_output();
}

ShortText<20> colour_code(int index) {
  ShortText<20> s;
  if (call_values::ansi_enabled && index >= 0 && index <= 8)
    s = std::string(1, esc) + "[" + colour_table[index] + "m";
  if (s.view() == last_colour.view())
    return {};
  last_colour = s;
  return s;
}

ShortText<20> red_code() {
  return colour_code(1);
}
ShortText<20> green_code() {
  return colour_code(2);
}
ShortText<20> yellow_code() {
  return colour_code(3);
}
ShortText<20> magenta_code() {
  return colour_code(5);
}
ShortText<20> cyan_code() {
  return colour_code(6);
}
ShortText<20> white_code() {
  return colour_code(7);
}
ShortText<20> normal_code() {
  return colour_code(8);
}

void display_red(std::string_view text) {
  display_text(red_code() + text);
}
void display_green(std::string_view text) {
  display_text(green_code() + text);
}
void display_yellow(std::string_view text) {
  display_text(yellow_code() + text);
}
void show_default_colour() {
  display_text(colour_code(0));
}

} // namespace display
