// Caller display: every text for the caller (serial line, debug log, printer, local
// screen), colours, the line counter with its "More:" pause, and text-file display.
#include "runtime/display.h"

#include "common/dos_file.h"
#include "common/pcboard_records.h"
#include "platform/screen/local_screen.h"
#include "runtime/chat_shell.h"
#include "runtime/core/call_state.h"
#include "runtime/core/pcboard_io.h"
#include "runtime/core/port.h"
#include "runtime/input.h"
#include "runtime/line_watch.h"
#include "runtime/macros.h"
#include "runtime/pcboard_files.h"
#include "runtime/startup.h"
#include "runtime/status_line.h"
#include "runtime/sysop_keys.h"
#include "runtime/time_limits.h"

#include <algorithm>
#include <cstring>

namespace display {

Values values;

void reset() {
  values = Values{};
}

namespace {

constexpr char esc = 27;
constexpr char bel = 7;
constexpr char ctrl_k = 11;
constexpr char ctrl_z = 26;
constexpr std::size_t file_line_max = 90;
constexpr std::size_t file_block = 32768; // a 2 MB screen file in 64 reads

// One look at the local keyboard: sysop keys act, Ctrl-K cancels, 227 is dropped,
// anything else waits in type_ahead for the next input. A cancel the caller sent on
// the line is applied first.
void poll_keyboard() {
  line_watch::apply_line_cancel();
  if (!local_screen::key_pressed_during_output())
    return;
  const std::uint8_t k = local_screen::read_key();
  switch (k) {
  case 0:
    sysop_keys::read_sysop_key();
    break;
  case ctrl_k:
    line_watch::cancel_output();
    break;
  case input::key_call_ended:
    break;
  default:
    input::type_ahead += char(k);
  }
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

// A text to the caller's line, the debug log and the printer.
void send_out(std::string_view text) {
  if (!call_state::local_caller)
    port::com_send(text);
  if (startup::debug_enabled)
    startup::debug_log_write(text);
  if (sysop_keys::printer_echo)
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

// Counts a shown line. Counting alone never reaches the cancel value: it stops one
// below it (far above any page length, so paging still comes), and a cancelled
// count stays cancelled. Only a cancel stops the output, never a long file. A
// negative count is a non-stop state (the caller's NS, the log-off text): lines leave
// it as it is, so however long the output no "More:" comes until the next prompt or
// pause sets a count again.
void count_line() {
  if (line_count >= 0 && line_count < lines_cancelled - 1)
    line_count = std::int16_t(line_count + 1);
}

// The caller is still on the line: at the local keyboard, or the carrier holds.
bool line_up() {
  return call_state::local_caller || port::carrier_present();
}

// Whether a file display stops here. The log-off file (mode 2) is shown after the
// runtime has ended the call (time limit, keyboard time-out, the sysop's log-off)
// while the caller is still on the line: only a cancel or the carrier's loss stops
// it, and no "More:" prompt is asked any more.
bool file_stops(int mode) {
  if (mode == 2 && call_state::call_lost)
    return line_count >= lines_cancelled || !line_up();
  return check_more();
}

} // namespace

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
  count_line();
  line_watch::check_carrier();
}

void display_line(std::string_view text) {
  display_text(text);
  new_line();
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
  if (startup::ansi_enabled && index >= 0 && index <= 8)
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

bool check_more() {
  time_limits::check_time_limit();
  if (call_state::call_lost || line_count >= lines_cancelled)
    return true;
  const char e = startup::entry_code;
  if (e == 'g' || e == 'k' || e == 'e')
    return false;

  bool stop = false;
  const int page = pcboard_io::pcb_user.page_length;
  if (page < line_count && page > 10) {
    // The prompt's answer must not disturb the input being worked on around it.
    const ShortText<255> saved_text = input::input_text;
    const ShortText<128> saved_word = input::input_word;
    for (;;) {
      time_limits::show_time_left();
      input::prompt("More:", "(Enter) or (Y)es, (N)o, (NS)non-stop? ");
      input::input_line(56);
      line_count = 1;
      input::next_word();
      const std::string_view w = input::input_word.view();
      if ((!w.empty() && w[0] == 'N') || call_state::call_lost) {
        if (w.size() > 1 && w[1] == 'S') {
          line_count = lines_non_stop;
        } else {
          stop = true;
          line_count = lines_cancelled;
        }
        break;
      }
      if (w.empty() || w[0] == 'Y')
        break;
      if (w[0] == 'F')
        chat_shell::flag_files();
    }
    input::input_text = saved_text;
    input::input_word = saved_word;
  }
  return stop;
}

void flush_file_line(std::string &line) {
  macros::expand_door_macros(line);
  if (line.size() > 3 && line[0] == esc && line[1] == '[' && (line[3] == 'J' || line[2] == 'u')) {
    // A screen drawn by the file may use all 25 rows until the next status redraw.
    local_screen::set_region_full();
    local_screen::status_shown = false;
    line_count = 0;
  }
  display_text(line);
  line.clear();
}

namespace {

// Where the run of plain text from `from` ends: at the first byte a file display acts
// on (CR, LF, the end mark) or at limit.
int run_end(const unsigned char *block, int from, int limit) {
  const unsigned char *end = block + limit;
  for (const int stop : {int('\r'), int('\n'), int(ctrl_z)})
    if (const void *at = std::memchr(block + from, stop, std::size_t(end - (block + from))))
      end = static_cast<const unsigned char *>(at);
  return int(end - block);
}

} // namespace

void display_file(std::string_view name, int mode) {
  if (file_stops(mode))
    return;
  // The name leaves room for the "G" of the graphics variant; a Linux path (the
  // log-off file of PCBOARD.DAT) is kept whole.
  std::string file_name(ShortText<PathText::max_length - 1>(name).view());
  if (startup::ansi_enabled && dos_file::file_exists(file_name + "G"))
    file_name += "G";
  const int handle = dos_file::dos_open(file_name, 0);
  if (handle < 0)
    return;

  show_default_colour();
  std::string line;
  unsigned char block[file_block];
  bool ended = false;
  while (!ended) {
    const int got = dos_file::dos_read(handle, block, int(file_block));
    if (got <= 0) {
      // An empty read counts as the end mark, a byte like any other.
      last_colour.clear();
      flush_file_line(line);
      break;
    }
    for (int i = 0; i < got && !ended; ++i) {
      last_colour.clear(); // colours are always sent again after file text
      const char b = char(block[i]);
      switch (b) {
      case '\n':
        break;
      case '\r':
        if (mode == 2) {
          if (!line.empty() && line[0] == ';')
            line[0] = ' ';
          display_line(line);
          line.clear();
        } else {
          flush_file_line(line);
          new_line();
        }
        ended = file_stops(mode);
        break;
      case ctrl_z:
        flush_file_line(line);
        ended = true;
        break;
      default: {
        // A run of plain bytes goes on the line at once, up to the next byte that means
        // something or the line's limit.
        const int limit = std::min(got, i + int(file_line_max - line.size()));
        const int end = run_end(block, i + 1, limit);
        line.append(reinterpret_cast<const char *>(block + i), std::size_t(end - i));
        i = end - 1;
        if (line.size() >= file_line_max)
          flush_file_line(line);
      }
      }
    }
  }
  flush_file_line(line);
  dos_file::dos_close(handle);
  status_line::draw_status_line(status_line::normal);
}

} // namespace display
