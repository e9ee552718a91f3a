// A sysop's key comes before the caller's; the idle clock survives a clock set back or
// forward; a cancel's stuffed CR ends only the input it arrived during.
#include "runtime/input.h"

#include "common/dates.h"
#include "common/numbers.h"
#include "common/texts.h"
#include "platform/clock/clock.h"
#include "platform/process/signals.h"
#include "platform/screen/local_screen.h"
#include "runtime/call_values.h"
#include "runtime/core/call_state.h"
#include "runtime/core/pcboard_io.h"
#include "runtime/core/port.h"
#include "runtime/display.h"
#include "runtime/line_watch.h"
#include "runtime/pcboard_files.h"
#include "runtime/status_line.h"
#include "runtime/time_limits.h"

#include <algorithm>

namespace input {

Local local;

void Local::reset() {
  *this = Local{};
}

namespace {

constexpr std::uint8_t bs = 8, tab = 9, lf = 10, ctrl_k = 11, cr = 13, esc = 27, del = 127;
constexpr std::int32_t idle_clock_limit = 9999; // seconds; beyond it the clock was set

// Three arrow glyphs flash and are wiped: the key is not taken.
constexpr std::string_view refused_key = "\x18\x18\x18\x08\x08\x08\x20\x20\x20\x08\x08\x08";
// A bell and a flashed arrow: the line is full.
constexpr std::string_view line_full = "\x07\x18\x08\x20\x08";

void sysop_key() {
  if (local.hooks.sysop_key)
    local.hooks.sysop_key();
}

bool is_idle_mark(std::int32_t elapsed) {
  const std::int32_t s = elapsed % 60;
  return s == 2 || s == 30 || s == 55 || s == 58;
}

// Sleeps until a key may be there (local keyboard or the caller's line), a disconnect
// signal arrives or the next second of the clock begins, so that an idle door uses
// no processor and still ends at once when it is told to.
void wait_for_next_second() {
  display::show_pending();
  const pc_clock::TimeOfDay t = pc_clock::clock().time_of_day();
  int ms = 1000 - t.hundredths * 10;
  const int key_ms = local_screen::key_wait_ms();
  if (key_ms >= 0)
    ms = std::min(ms, std::max(key_ms, 1));
  int fds[4];
  int n = 0;
  if (signals::disconnect_wake_fd() >= 0)
    fds[n++] = signals::disconnect_wake_fd();
  if (signals::handler_request_fd() >= 0)
    fds[n++] = signals::handler_request_fd();
  if (local_screen::keyboard_fd() >= 0)
    fds[n++] = local_screen::keyboard_fd();
  if (!call_state::local_caller && port::wait_fd() >= 0)
    fds[n++] = port::wait_fd();
  pc_clock::clock().wait(ms, fds, n);
  signals::run_handler_requests();
}

// Takes the first stuffed key, when there is one.
bool take_stuffed_key(std::uint8_t &k) {
  if (type_ahead.empty())
    return false;
  k = std::uint8_t(type_ahead[0]);
  type_ahead = type_ahead.view().substr(1);
  return true;
}

// The wait of get_key after every stuffed or file key has been taken.
std::uint8_t wait_for_key() {
  std::int32_t start = util::second_of_day();
  std::int32_t last = 0;
  for (;;) {
    // A terminate or hang-up signal ends any call, local or remote: for a caller at
    // the keyboard no carrier is watched that could report it; a remote caller's call
    // ends as at a lost carrier.
    if (call_state::hangup_signalled() && !call_state::call_lost) {
      line_watch::check_carrier();
      call_state::call_lost = true;
    }
    if (call_state::call_lost) {
      key_from_remote = false;
      return key_call_ended;
    }
    time_limits::check_time_limit();
    if (call_state::call_lost)
      return key_call_ended;

    // With a caller's key already at hand the local keyboard is looked at as during
    // output (every few milliseconds): typing ahead costs no keyboard look per key, and a
    // sysop's key still comes first within moments.
    const bool local_key = port::input_waiting() ? local_screen::key_pressed_during_output()
                                                 : local_screen::key_pressed();
    if (local_key) {
      key_from_remote = false;
      std::uint8_t k = local_screen::read_key();
      if (k == 0) {
        sysop_key();
        k = key_sysop;
      }
      return k == key_call_ended ? key_sysop : k;
    }

    if (!call_state::local_caller) {
      key_from_remote = true;
      if (!port::carrier_present()) {
        line_watch::check_carrier();
        if (!port::carrier_present())
          return key_call_ended;
      }
      const bool ready = port::com_char_ready();
      // A Ctrl-K taken in on the line while the door waits: the CR it stuffs ends the
      // line input under way now, before any key typed after it.
      apply_line_cancel();
      std::uint8_t stuffed;
      if (take_stuffed_key(stuffed))
        return stuffed;
      if (ready) {
        const std::uint8_t k = port::com_read_char();
        if (k != key_call_ended) {
          // Undo the local echo that a non-standard serial driver has shown.
          if (!call_state::standard_interface) {
            if (k >= 32)
              local_screen::dos_console_write("\b \b");
            else if (k == bs)
              local_screen::dos_console_write(" ");
          }
          return k;
        }
      }
    }

    const std::int32_t now = util::second_of_day();
    std::int32_t elapsed = now - start;
    if (elapsed < 0 || elapsed > idle_clock_limit) {
      elapsed = 0;
      start = now;
    }
    if (elapsed == last) {
      wait_for_next_second();
      continue;
    }
    const std::int16_t timeout = pcboard_io::pcb_dat.keyboard_timeout;
    if (timeout > 0) {
      if (elapsed / 60 >= timeout) {
        display::new_line();
        pcboard_files::log_line("Keyboard Time Expired!", true);
        call_state::call_lost = true;
        return key_call_ended;
      }
      if (is_idle_mark(elapsed)) {
        status_line::draw_status_line(status_line::normal);
        if (elapsed >= 30) {
          time_limits::set_activity('0');
          if (call_values::chat_active)
            start = now; // chat never times out
        }
        if (elapsed > 60)
          display::beep();
      }
    }
    last = elapsed;
  }
}

std::uint8_t key_source() {
  std::uint8_t stuffed;
  if (take_stuffed_key(stuffed))
    return stuffed;
  if (local.hooks.input_file_key) {
    const int k = local.hooks.input_file_key();
    if (k >= 0) {
      key_from_remote = false;
      return std::uint8_t(k);
    }
  }
  // What was sent leaves before the door waits for the caller; a key that is already
  // there needs no wait, so a caller's typing ahead is not answered by a drain per key.
  if (!port::input_waiting())
    port::com_drain();
  port::pause_char = 255; // a Ctrl-S typed now is a key, not a pause request
  return wait_for_key();
}

void add_to_line(std::string &buffer, int max, std::uint8_t c) {
  if (int(buffer.size()) >= max) {
    display::display_text(line_full);
    return;
  }
  if (local_screen::cursor_column() > 79)
    display::new_line();
  if (!pcboard_io::pcb_dat.eight_bit_input)
    c &= 0x7F;
  buffer += char(c);
  display::display_char(char(c));
}

// After each line: the automatic-disconnect warning, once per value of minutes left.
void warn_after_line() {
  const std::int16_t m = time_limits::minutes_left();
  if (m == last_warned_minutes || call_values::entry_code != '-')
    return;
  last_warned_minutes = m;
  if (m < 5) {
    display::new_line();
    warn_auto_disconnect(m);
    display::beep();
  }
}

} // namespace

void stuff_return() {
  type_ahead.clear();
  type_ahead += '\r';
}

void cancel_output() {
  port::cancel_output();
  display::cancel();
  stuff_return();
}

void apply_line_cancel() {
  if (port::take_cancel_request())
    cancel_output();
}

void poll_keyboard() {
  apply_line_cancel();
  if (!local_screen::key_pressed_during_output())
    return;
  const std::uint8_t k = local_screen::read_key();
  switch (k) {
  case 0:
    sysop_key();
    break;
  case ctrl_k:
    cancel_output();
    break;
  case key_call_ended:
    break;
  default:
    type_ahead += char(k);
  }
}

std::uint8_t get_key() {
  const char activity = call_values::activity_code;
  const std::uint8_t k = key_source();
  time_limits::set_activity(activity);
  return k;
}

void read_line(std::string &buffer, int max) {
  buffer.clear();
  display::show_default_colour();
  // One rule for a cancel's stuffed CR: a cancel that reached the door before this input
  // began stopped output only, and its CR is dropped here; one that comes while the input
  // waits ends it at once (get_key). What the line holds is taken in first, so that the
  // rule goes by when the caller's Ctrl-K arrived, not by when the door looked.
  port::com_char_ready();
  apply_line_cancel();
  if (display::line_count > 1000)
    type_ahead.clear(); // not the CR of a cancelled output
  display::new_page();
  display::display_text(buffer);
  std::uint8_t k = 0;
  do {
    k = get_key();
    switch (k) {
    case cr:
    case lf:
    case key_sysop:
      break;
    case esc:
      if (pcboard_io::pcb_dat.allow_escape)
        add_to_line(buffer, max, k);
      break;
    case tab:
      do
        add_to_line(buffer, max, ' ');
      while (int(buffer.size()) < max && buffer.size() % 8 != 0);
      break;
    case bs:
    case del:
      if (!buffer.empty()) {
        buffer.pop_back();
        display::display_text("\b \b");
      }
      break;
    case ctrl_k:
      cancel_output();
      break;
    case key_call_ended:
      line_watch::check_carrier();
      buffer.assign(1, char(key_call_ended));
      return;
    default:
      if (k >= 32)
        add_to_line(buffer, max, k);
      else
        display::display_text(refused_key);
    }
  } while (k != cr && !call_state::call_lost);
  warn_after_line();
}

void input_line(int erase_length) {
  input_text.clear();
  std::string line;
  read_line(line, 255);
  util::upper_case(line);
  input_text = line;
  if (erase_length <= 0)
    display::new_line();
  else
    erase_prompt_line(erase_length + int(input_text.size()));

  const std::string_view t = input_text.view();
  std::size_t p = t.find(" NS");
  if (p == std::string_view::npos)
    p = t.find(";NS");
  if (p != std::string_view::npos && t.size() == p + 3) {
    // The caller asked for this answer's output without "More:" pauses.
    input_text.truncate(p);
    display::non_stop();
  }
}

void next_word() {
  input_word.clear();
  std::string_view t = input_text.view();
  while (!t.empty() && t[0] == ' ')
    t.remove_prefix(1);
  const std::size_t end = t.find_first_of(" ;,");
  const std::string word(t.substr(0, end));
  input_text = end == std::string_view::npos ? std::string_view() : t.substr(end + 1);
  input_word = word;
}

void erase_prompt_line(int n) {
  if (call_values::ansi_enabled) {
    display::display_text("\r\x1b[K");
  } else {
    display::display_text("\r");
    display::display_spaces(n & 0xFF);
    display::display_text("\r");
  }
  display::show_default_colour();
}

// Once the call is ending no prompt is shown: nothing would answer it.
void prompt(std::string_view text1, std::string_view text2) {
  if (call_state::call_lost)
    return;
  display::display_yellow(text1.substr(0, 80));
  display::display_text(" ");
  display::display_green(text2.substr(0, 80));
}

void prompt_and_read(std::string_view text1, std::string_view text2) {
  do {
    prompt(text1, text2);
    input_line(0);
  } while (display::output_cancelled() && !call_state::call_lost);
}

void prompt_with_none(std::string_view text1, std::string_view text2) {
  prompt_and_read(text1, std::string(text2) + "(Enter)=none? ");
}

void press_enter() {
  if (call_state::call_lost)
    return;
  display::new_line();
  display::display_yellow("Press (Enter) to continue: ");
  std::string answer;
  read_line(answer, 1);
  display::new_page();
  util::upper_case(answer);
  erase_prompt_line(27 + int(answer.size()));
  display::new_page();
}

void warn_auto_disconnect(int minutes) {
  display::display_red("Warning: Automatic disconnect in (");
  display::display_green(util::int_text(minutes));
  display::display_red(") minute");
  display::display_line(minutes == 1 ? "!" : "s!");
}

} // namespace input
