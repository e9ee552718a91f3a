// A burst of output draws at most once per 40 ms of the monotonic clock, and the keyboard is
// looked at during it every 2 ms or 256 asks. A terminal that cannot show the screen is told
// so once and not drawn on; every way out gives the terminal back and removes the socket.
#include "platform/screen/local_screen.h"

#include "platform/clock/clock.h"
#include "platform/process/fault_exit.h"
#include "platform/screen/ansi_console.h"
#include "platform/screen/console_link.h"
#include "platform/screen/exit_hooks.h"
#include "platform/screen/key_source.h"
#include "platform/screen/screen_dump.h"
#include "platform/screen/screen_model.h"
#include "platform/screen/terminal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <memory>
#include <streambuf>

namespace local_screen {

std::uint8_t region_bottom = 25;
std::uint8_t screen_attr = 0x0F;
std::uint8_t pending_scan = 0;
bool status_shown = false;

namespace {

constexpr int redraw_interval_ms = 40; // a burst of output costs at most one draw per interval
// During output the keyboard is looked at once per interval or per so many asks,
// whichever comes first. The interval is what counts on a running clock (a display
// asks a few thousand times a millisecond, and each look is system calls: the key
// source's read and the console socket's accept); the count keeps keys coming on a
// clock that stands still. The asks are counted first and the clock is read only every
// so many asks: as few as one while asks come slowly (a slow line), more while they come
// fast, so that a reading falls about every half interval.
constexpr int output_look_ms = 2;
constexpr int output_look_asks = 256;
constexpr int clock_stride_max = 16;

bool started = false;
bool cursor_is_shown = true;
bool model_only = false;
bool live = false; // started for real and not shut down since
Binding binding;
bool bound = false; // binding.bind ran and binding.unbind has not
std::string dump_path;
std::unique_ptr<key_source::KeySource> source;
bool terminal_source = false; // source reads the terminal (not the local key file)
key_source::ScriptedKeys pushed;
std::deque<keys::PcKey> ready;
std::string refusal;       // why the sysop's terminal is not drawn on, when it is one
bool refusal_told = false; // the sysop has been told so

// Whole lines console_lines has taken and not yet put into the cells, with the region's last
// row and the attribute they came under (a change of either puts them in first). The lines
// before them are in the cells or were passed over unseen.
struct Waiting {
  std::string lines; // each ends in CR LF
  int count = 0;
  std::uint8_t bottom = 25, attr = 0x0F;
};
Waiting waiting;
// A line with this many lines after it is scrolled away by them, whatever the region.
constexpr int seen_at_most = 25;
// Lines kept waiting before all but the last seen_at_most are passed over.
constexpr int waiting_most = 2 * seen_at_most;

std::uint64_t drawn_generation = ~0ULL;
int drawn_bells = 0;
std::int64_t last_draw_ms = -1;        // never drawn
std::int64_t last_output_look_ms = -1; // the keyboard not looked at during output yet
int output_asks = 0;                   // asks since that look
std::int64_t last_reading_ms = -1;     // the clock's last reading during output
int clock_stride = 1;                  // asks between readings
int asks_to_reading = 0;               // asks left until the next reading

// Intervals are timed on the clock's monotonic reading: midnight is nothing to them. The
// coarse reading is enough for them and is looked at with every text a display sends.
std::int64_t now_ms() {
  return pc_clock::clock().coarse_ms();
}

// ---- std::cout bound to the BIOS writer ----

class BiosStreamBuf : public std::streambuf {
protected:
  int_type overflow(int_type ch) override {
    if (ch != traits_type::eof()) {
      const char c = static_cast<char>(ch);
      bios_write(std::string_view(&c, 1));
    }
    return traits_type::not_eof(ch);
  }
  std::streamsize xsputn(const char *s, std::streamsize n) override {
    bios_write(std::string_view(s, static_cast<std::size_t>(n)));
    return n;
  }
};

BiosStreamBuf bios_buf;
std::streambuf *saved_cout = nullptr;

// ---- Start values ----

void reset_state() {
  region_bottom = 25;
  screen_attr = 0x0F;
  pending_scan = 0;
  status_shown = false;
  screen_model::reset(0x07);
  ansi_console::reset();
  waiting = Waiting{};
  ready.clear();
  drawn_generation = ~0ULL;
  drawn_bells = 0;
  last_draw_ms = -1;
  last_output_look_ms = -1;
  output_asks = 0;
  last_reading_ms = -1;
  clock_stride = 1;
  asks_to_reading = 0;
  cursor_is_shown = true;
  terminal::show_cursor(true);
}

// The one line that tells the sysop, on the terminal that cannot show the screen, that
// the door runs without it (and how to watch it, once the console socket is known).
void tell_refusal(const std::string &how_to_watch) {
  refusal_told = true;
  std::fprintf(stderr, "velmoran: %s: running without a local screen%s%s\n", refusal.c_str(),
               how_to_watch.empty() ? "" : "; ", how_to_watch.c_str());
  std::fflush(stderr);
}

void bind_cout() {
  if (!saved_cout)
    saved_cout = std::cout.rdbuf(&bios_buf);
}

void run_bind() {
  if (live && !bound && binding.bind) {
    bound = true;
    binding.bind();
  }
}

void run_unbind() {
  if (!bound)
    return;
  bound = false;
  if (binding.unbind)
    binding.unbind();
}

void draw() {
  settle();
  terminal::draw(); // nothing when no terminal is in use
  if (console_link::attached)
    console_link::show(screen_model::door_screen());
  if (!dump_path.empty())
    screen_dump::write_atomically(dump_path, screen_model::dump());
  drawn_generation = screen_model::generation();
  drawn_bells = screen_model::bells_rung();
  last_draw_ms = now_ms();
}

bool changed() {
  return waiting.count > 0 || screen_model::generation() != drawn_generation ||
         screen_model::bells_rung() != drawn_bells || terminal::size_change_pending();
}

bool rendering() {
  return terminal::active() || !dump_path.empty() || console_link::attached;
}

// ---- Keys ----

bool fetch_key() {
  keys::PcKey k;
  if (pushed.next(k) || (source && source->next(k)) || console_link::next_key(k)) {
    ready.push_back(k);
    return true;
  }
  return false;
}

// ---- The BIOS writer ----

void bios_screen_write(std::string_view buffer) {
  int r = cursor_row(), c = cursor_column();
  for (char ch : buffer) {
    switch (static_cast<std::uint8_t>(ch)) {
    case 7:
      dos_console_write("\a");
      break;
    case 8:
      if (c > 1)
        --c;
      break;
    case 10:
      if (r == region_bottom)
        scroll_region_up();
      else if (r < 25)
        ++r; // below the region a line feed goes down, but never off the screen
      break;
    case 13:
      c = 1;
      break;
    default:
      screen_model::write_char(static_cast<std::uint8_t>(ch), screen_attr);
      if (c == 80) {
        c = 1;
        if (r >= region_bottom)
          scroll_region_up();
        else
          ++r;
      } else {
        ++c;
      }
      break;
    }
    set_cursor(c, r);
  }
}

// Where the last `last` of the n lines of text begin (each line ends in LF).
std::size_t start_of_last(std::string_view text, int n, int last) {
  if (last >= n)
    return 0;
  std::size_t at = text.size();
  for (int k = last + 1; k > 0; --k)
    at = text.rfind('\n', at - 1);
  return at + 1;
}

// Lines that later lines scroll away before anyone sees them: only their colours are taken,
// and the cursor's moves and the region's scrolls made as their line feeds would make them.
void pass_unseen(std::string_view lines, int n, int bottom, std::uint8_t attr) {
  const int r0 = screen_model::cursor_row();
  const int moved = std::min(n, std::max(0, bottom - r0));
  ansi_console::take_colours(lines);
  if (n > moved)
    screen_model::scroll_up(0, 0, bottom, 79, n - moved, attr);
  screen_model::set_cursor(0, r0 + moved);
}

// The n lines into the cells from the cursor, in a region whose last row is bottom (0-based).
// Line j goes on row min(r0 + j, bottom); the line feed after it scrolls the region once the
// cursor is on its last row. A line is never seen when at least as many scrolls follow it as
// its row has rows above and including it: those lines come first and are passed over.
void write_lines(std::string_view lines, int n, int bottom, std::uint8_t attr) {
  const int r0 = screen_model::cursor_row();
  const int moves = std::max(0, bottom - r0); // line feeds that move the cursor down
  auto scrolls_after = [&](int j) { return std::max(0, n - std::max(j, moves)); };
  int unseen = 0;
  while (unseen < n && scrolls_after(unseen) >= std::min(r0 + unseen, bottom) + 1)
    ++unseen;
  // The lines seen start after the unseen ones' last LF, found back from the end.
  const std::size_t at_seen = start_of_last(lines, n, n - unseen);
  if (unseen > 0)
    pass_unseen(lines.substr(0, at_seen), unseen, bottom, attr);
  // The seen lines' scrolls are made at once before they are written (the rows they bring
  // in are blank either way), so that each line feed after them only moves down. No seen
  // line reaches the row's last column, so none wraps.
  const int row = screen_model::cursor_row(), scrolls = std::max(0, n - unseen - (bottom - row));
  if (scrolls > 0) {
    screen_model::scroll_up(0, 0, bottom, 79, scrolls, attr);
    screen_model::set_cursor(screen_model::cursor_column(), row - scrolls);
  }
  for (std::size_t at = at_seen; at < lines.size();) {
    const std::size_t end = lines.find('\r', at);
    ansi_console::write(lines.substr(at, end - at));
    ansi_console::write("\r");
    screen_model::set_cursor(0, screen_model::cursor_row() + 1); // the LF
    at = end + 2;
  }
}

// The waiting lines into the cells first when the region or the attribute they came under
// has changed since.
void settle_if_changed() {
  if (waiting.count > 0 && (waiting.bottom != region_bottom || waiting.attr != screen_attr))
    settle();
}

} // namespace

void settle() {
  if (waiting.count == 0)
    return;
  const int n = waiting.count;
  waiting.count = 0;
  write_lines(waiting.lines, n, waiting.bottom - 1, waiting.attr);
  waiting.lines.clear();
}

// ---- Start-up and the terminal ----

void init(TerminalUse use) {
  if (started && !model_only)
    return;
  started = true;
  model_only = false;
  reset_state();
  refusal.clear();
  refusal_told = false;
  if (const char *p = std::getenv("VELMORAN_SCREEN_DUMP"); p && *p)
    dump_path = p;
  // The fault path puts these settings back without the screen library. Whether the type
  // addresses the cursor is open()'s to find: terminfo's entry is loaded only once.
  const terminal::Fit fit =
      use == TerminalUse::when_usable ? terminal::fit_by_name() : terminal::Fit::not_a_terminal;
  if (fit == terminal::Fit::drawable)
    fault_exit::save_terminal(1);
  if (fit == terminal::Fit::drawable && terminal::open()) {
    source = key_source::terminal_keys(terminal::input_fd(), terminal::utf8());
    terminal_source = true;
  } else if (fit != terminal::Fit::not_a_terminal) {
    refusal = terminal::no_cursor_text();
  }
  if (const char *p = std::getenv("VELMORAN_LOCAL_KEYS"); p && *p) {
    if (auto file = key_source::open_pc_key_file(p)) {
      source = std::move(file);
      terminal_source = false;
    }
  }
  bind_cout();
  live = true;
  run_bind();
  exit_hooks::run_at_exit(shutdown);
  draw();
}

void init_model_only() {
  started = true;
  model_only = true;
  live = false;
  reset_state();
  refusal.clear();
  console_link::stop();
  // Nothing of an earlier real start stays: no key file or terminal keys, no dump.
  source.reset();
  terminal_source = false;
  dump_path.clear();
}

void shutdown() {
  settle();
  if (!started)
    return;
  if (!refusal.empty() && !refusal_told && live)
    tell_refusal("");
  if (!dump_path.empty())
    screen_dump::write_atomically(dump_path, screen_model::dump());
  live = false;
  run_unbind();
  console_link::stop();             // the socket goes at every way out of the door
  terminal::close_leaving_screen(); // the last messages stay readable after the door
  if (saved_cout) {
    std::cout.flush();
    std::cout.rdbuf(saved_cout);
    saved_cout = nullptr;
  }
}

void set_binding(Binding b) {
  run_unbind();
  binding = b;
  run_bind();
}

void suspend_terminal() {
  settle();
  if (terminal::active())
    draw();
  terminal::suspend();
}

void resume_terminal() {
  settle();
  terminal::resume(); // repaints every cell
  if (rendering())
    draw();
}

void detach_terminal() {
  terminal::close();
  if (terminal_source)
    source.reset();
  terminal_source = false;
}

bool offer_console(const std::string &socket_path) {
  const bool offered = live && console_link::serve(socket_path);
  if (!refusal.empty() && !refusal_told) {
    tell_refusal(offered ? "watch it with velmoran --console " + socket_path
                         : "no console either: " + console_link::last_error());
  }
  return offered;
}

const std::string &terminal_refused() {
  return refusal;
}

bool terminal_active() {
  return terminal::active();
}

void refresh() {
  if (!rendering() || !changed())
    return;
  if (last_draw_ms >= 0 && now_ms() - last_draw_ms < redraw_interval_ms)
    return;
  draw();
}

void refresh_now() {
  if (rendering() && changed())
    draw();
}

// ---- Keyboard ----

int keyboard_fd() {
  const int own = source ? source->fd() : -1;
  return console_link::wake_fd(own);
}

int key_wait_ms() {
  return source ? source->wait_ms() : -1;
}

bool key_pressed() {
  return pending_scan != 0 || !ready.empty() || fetch_key();
}

bool key_pressed_during_output() {
  if (pending_scan != 0 || !ready.empty() || !pushed.empty())
    return key_pressed();
  ++output_asks;
  if (--asks_to_reading > 0 && output_asks < output_look_asks)
    return false;
  const std::int64_t now = now_ms();
  // Readings closer than half the interval: the next comes after twice as many asks; as
  // far apart as the interval or more: after the next ask.
  if (last_reading_ms >= 0 && now - last_reading_ms < output_look_ms / 2)
    clock_stride = std::min(clock_stride * 2, clock_stride_max);
  else if (last_reading_ms < 0 || now - last_reading_ms >= output_look_ms)
    clock_stride = 1;
  last_reading_ms = now;
  asks_to_reading = clock_stride;
  if (last_output_look_ms >= 0 && now - last_output_look_ms < output_look_ms &&
      output_asks < output_look_asks)
    return false;
  last_output_look_ms = now;
  output_asks = 0;
  return fetch_key();
}

std::uint8_t read_key() {
  if (pending_scan != 0) {
    const std::uint8_t scan = pending_scan;
    pending_scan = 0;
    return scan;
  }
  while (ready.empty() && !fetch_key()) {
    if (model_only && !source && !console_link::attached) {
      // Only pushed keys can come, and none is left: waiting would never end.
      std::fputs("local_screen::read_key: no key pushed\n", stderr);
      std::abort();
    }
    refresh_now();
    const int fd = keyboard_fd();
    const int wait = key_wait_ms();
    pc_clock::clock().wait(wait >= 0 ? wait : 1000, &fd, fd >= 0 ? 1 : 0);
  }
  const keys::PcKey k = ready.front();
  ready.pop_front();
  if (k.ch != 0)
    return k.ch;
  pending_scan = k.scan;
  return 0;
}

void push_keys(std::string_view pc_keys) {
  pushed.push(pc_keys);
}

void push_extended_key(std::uint8_t scan) {
  const char k[2] = {0, static_cast<char>(scan)};
  pushed.push(std::string_view(k, 2));
}

// ---- Cursor, blanking, region ----

void show_cursor(bool visible) {
  cursor_is_shown = visible;
  terminal::show_cursor(visible);
}

bool cursor_shown() {
  return cursor_is_shown;
}

bool colour_display() {
  return !terminal::active() || terminal::colours();
}

int cursor_column() {
  if (waiting.count > 0)
    return 1; // the waiting lines' last one ended with CR LF
  return screen_model::cursor_column() + 1;
}
int cursor_row() {
  settle();
  return screen_model::cursor_row() + 1;
}

void set_cursor(int column, int row) {
  settle();
  screen_model::set_cursor(column - 1, row - 1);
}

void blank_screen() {
  settle();
  screen_model::blank(0, 0, 24, 79, screen_attr);
  set_cursor(1, 1);
}

void blank_to_line_end() {
  settle();
  const int r = screen_model::cursor_row();
  screen_model::blank(r, screen_model::cursor_column(), r, 79, screen_attr);
}

void scroll_region_up() {
  settle();
  screen_model::scroll_up(0, 0, region_bottom - 1, 79, 1, screen_attr);
}

void set_region_full() {
  settle();
  region_bottom = 25;
}

void set_region_bottom(int row) {
  settle();
  region_bottom = static_cast<std::uint8_t>(row < 1 ? 1 : row > 25 ? 25 : row);
}

// ---- Output channels ----

void bios_write(std::string_view text) {
  settle();
  bios_screen_write(text);
  refresh();
}

void bios_write_line(std::string_view text) {
  settle();
  bios_screen_write(text);
  bios_screen_write("\r\n");
  refresh();
}

void dos_console_write(std::string_view bytes) {
  settle();
  ansi_console::write(bytes);
  refresh();
}

void line_end() {
  settle();
  ansi_console::write("\r");
  bios_screen_write("\n");
  refresh();
}

bool lines_whole() {
  settle_if_changed();
  // After the waiting lines the cursor is where their line feeds leave it.
  const int row = waiting.count > 0
                      ? std::min(screen_model::cursor_row() + waiting.count, region_bottom - 1)
                      : screen_model::cursor_row();
  return ansi_console::idle() && row < region_bottom && !(status_shown && region_bottom > 23);
}

void console_lines(std::string_view lines, int n) {
  settle_if_changed();
  if (waiting.count == 0) {
    waiting.bottom = region_bottom;
    waiting.attr = screen_attr;
  }
  // Past a few screenfuls, all but the last lines are passed over unseen: first those
  // waiting, then the first of these.
  if (waiting.count + n > waiting_most) {
    const int bottom = waiting.bottom - 1;
    int pass = waiting.count + n - seen_at_most;
    if (const int first = std::min(pass, waiting.count); first > 0) {
      const std::size_t cut = start_of_last(waiting.lines, waiting.count, waiting.count - first);
      pass_unseen(std::string_view(waiting.lines).substr(0, cut), first, bottom, waiting.attr);
      waiting.lines.erase(0, cut);
      waiting.count -= first;
      pass -= first;
    }
    if (pass > 0) {
      const std::size_t cut = start_of_last(lines, n, n - pass);
      pass_unseen(lines.substr(0, cut), pass, bottom, waiting.attr);
      lines.remove_prefix(cut);
      n -= pass;
    }
  }
  waiting.lines.append(lines);
  waiting.count += n;
  refresh();
}

// ---- Looking at the screen ----

std::string screen_text() {
  settle();
  return screen_model::text();
}
std::string row_text(int row) {
  settle();
  return screen_model::row_text(row - 1);
}
std::uint8_t char_at(int column, int row) {
  settle();
  return screen_model::cell(column - 1, row - 1).ch;
}
std::uint8_t attr_at(int column, int row) {
  settle();
  return screen_model::cell(column - 1, row - 1).attr;
}
int bell_count() {
  settle();
  return screen_model::bells_rung();
}

} // namespace local_screen
