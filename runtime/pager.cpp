// The pause keeps the input being worked on around it, asks only while the caller can
// answer, and a file stops at a line end, never in the middle of a line.
#include "runtime/pager.h"

#include "common/dos_file.h"
#include "common/short_text.h"
#include "platform/screen/ansi_console.h"
#include "platform/screen/local_screen.h"
#include "runtime/call_values.h"
#include "runtime/core/call_state.h"
#include "runtime/core/pcboard_io.h"
#include "runtime/core/port.h"
#include "runtime/display.h"
#include "runtime/input.h"
#include "runtime/macros.h"
#include "runtime/status_line.h"
#include "runtime/time_limits.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace pager {

Local local;

void Local::reset() {
  *this = Local{};
}

namespace {

constexpr char esc = 27;
constexpr char ctrl_z = 26;
constexpr std::size_t file_line_max = 90;
constexpr std::size_t file_block = 32768;     // a 2 MB screen file in 64 reads
constexpr std::size_t whole_max = file_block; // bytes of whole lines sent at once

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
    return display::output_cancelled() || !line_up();
  return check_more();
}

// The page length "More:" pauses at, or 0 when it never pauses: some starts never page,
// nor does a page of 10 lines or fewer.
int pausing_page() {
  const char e = call_values::entry_code;
  const int page = pcboard_io::pcb_user.page_length;
  return e == 'g' || e == 'k' || e == 'e' || page <= 10 ? 0 : page;
}

// How many lines may be shown before the next look for "More:" without one falling due
// between them: the page's lines left, or no limit when no pause can come (no paging, or
// a non-stop count).
int lines_before_more() {
  const int page = pausing_page();
  if (page == 0 || display::line_count < 0)
    return 1 << 30;
  return std::max(0, page - display::line_count);
}

} // namespace

bool check_more() {
  time_limits::check_time_limit();
  if (call_state::call_lost || display::output_cancelled())
    return true;
  bool stop = false;
  const int page = pausing_page();
  if (page != 0 && page < display::line_count) {
    // The prompt's answer must not disturb the input being worked on around it.
    const ShortText<255> saved_text = input::input_text;
    const ShortText<128> saved_word = input::input_word;
    for (;;) {
      time_limits::show_time_left();
      input::prompt("More:", "(Enter) or (Y)es, (N)o, (NS)non-stop? ");
      input::input_line(56);
      display::new_page();
      input::next_word();
      const std::string_view w = input::input_word.view();
      if ((!w.empty() && w[0] == 'N') || call_state::call_lost) {
        if (w.size() > 1 && w[1] == 'S') {
          display::non_stop();
        } else {
          stop = true;
          display::cancel();
        }
        break;
      }
      if (w.empty() || w[0] == 'Y')
        break;
      if (w[0] == 'F' && local.hooks.flag_files)
        local.hooks.flag_files();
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
    display::screen_cleared();
  }
  display::display_text(line);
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

// The lines shown at once: [from, end) of the block, count of them.
struct WholeLines {
  int end = 0, count = 0;
};

// The whole lines from `from` in the block, up to most of them and at most whole_max
// bytes, that are shown the same whether they go one at a time or at once: each "TEXT\r\n",
// TEXT plain (characters and whole colour sequences only: see ansi_console::plain_span),
// no macro, short of the file line's limit and no wider than the row from where it
// starts (the first line from the cursor's column, the others from the row's start). An
// ESC [ ... J or ESC [ u line (which frees the status rows) is not plain.
WholeLines whole_lines(const unsigned char *block, int from, int got, int most) {
  WholeLines run{from, 0};
  const std::string_view text(reinterpret_cast<const char *>(block), std::size_t(got));
  int room = display::line_room(true);
  const int later_room = display::line_room(false);
  while (run.count < most) {
    int width = 0;
    const std::size_t start = std::size_t(run.end);
    // A '$' (a macro's start) ends the plain text, so that the line is not whole.
    const std::size_t at = ansi_console::plain_span(text, start, width, '$');
    if (at + 1 >= text.size() || text[at] != '\r' || text[at + 1] != '\n' ||
        at + 2 - std::size_t(from) > whole_max || at - start >= file_line_max || width > room)
      break;
    run.end = int(at + 2);
    ++run.count;
    room = later_room;
  }
  return run;
}

// The run's first lines that fit in max_bytes: it is cut after the last line end within
// them (each of its lines holds one LF, its last byte).
WholeLines cut_to(const unsigned char *block, int from, WholeLines run, std::size_t max_bytes) {
  if (std::size_t(run.end - from) <= max_bytes)
    return run;
  const std::string_view lines(reinterpret_cast<const char *>(block + from), max_bytes);
  const std::size_t last = lines.rfind('\n');
  if (last == std::string_view::npos)
    return {from, 0};
  return {from + int(last) + 1, int(std::count(lines.begin(), lines.begin() + last + 1, '\n'))};
}

} // namespace

void display_file(std::string_view name, int mode) {
  if (file_stops(mode))
    return;
  // The name leaves room for the "G" of the graphics variant; a Linux path (the
  // log-off file of PCBOARD.DAT) is kept whole.
  std::string file_name(ShortText<PathText::max_length - 1>(name).view());
  if (call_values::ansi_enabled && dos_file::file_exists(file_name + "G"))
    file_name += "G";
  const int handle = dos_file::dos_open(file_name, 0);
  if (handle < 0)
    return;

  display::show_default_colour();
  std::string line;
  unsigned char block[file_block];
  bool ended = false;
  while (!ended) {
    const int got = dos_file::dos_read(handle, block, int(file_block));
    if (got <= 0) {
      // An empty read counts as the end mark, a byte like any other.
      display::last_colour.clear();
      flush_file_line(line);
      break;
    }
    for (int i = 0; i < got && !ended; ++i) {
      display::last_colour.clear(); // colours are always sent again after file text
      if (line.empty() && mode != 2 && block[i] != '\n') {
        // Plain whole lines the line takes now go out as one, with the checks made
        // once for them: the same bytes, screen and count as one line at a time.
        // The line is asked for room only once there are lines to send: one line at a
        // time costs no more than it did.
        const int most = lines_before_more();
        WholeLines run;
        if (most >= 2 && display::lines_whole())
          run = whole_lines(block, i, got, most);
        if (run.count >= 2) {
          std::size_t room = port::send_room();
          if (room == 0) {
            port::wait_send_room(); // as the line's next send would wait
            room = port::send_room();
          }
          run = cut_to(block, i, run, room);
        }
        if (run.count >= 2) {
          display::display_lines(
              std::string_view(reinterpret_cast<const char *>(block + i), std::size_t(run.end - i)),
              run.count);
          i = run.end - 1;
          ended = file_stops(mode);
          continue;
        }
      }
      const char b = char(block[i]);
      switch (b) {
      case '\n':
        break;
      case '\r':
        if (mode == 2) {
          if (!line.empty() && line[0] == ';')
            line[0] = ' ';
          display::display_line(line);
          line.clear();
        } else {
          flush_file_line(line);
          display::new_line();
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

} // namespace pager
