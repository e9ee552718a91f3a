// The sysop's local screen and keyboard: the BIOS writer with its scroll region, DOS
// standard output through the ANSI console, the status-row values, and PC key reading.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace local_screen {

// ---- Shared values (other modules read and set them directly) ----

// Last row of the scroll region (the region always begins at row 1); 25 at start.
// The runtime sets 23 while the status rows are on screen.
extern std::uint8_t region_bottom;
// Attribute for BIOS writing and blanking; 0x0F at start. 0x70 draws the status rows,
// 0xF0 the one highlighted status character.
extern std::uint8_t screen_attr;
// Scan code of an extended key already announced by a 0 and not yet returned; 0 = none.
extern std::uint8_t pending_scan;
// The status rows are drawn and protected; false at start.
extern bool status_shown;

// ---- Start-up and the sysop's terminal ----

// Program start: state to its start values (region 25, attribute 0x0F, no pending
// scan code, status rows not shown), the screen blank with the cursor at 1,1, the
// program's ordinary standard output (std::cout) bound to the BIOS writer, and the
// binding of the layers above run (see set_binding).
// The sysop's terminal is drawn with ncursesw when standard input and output are both
// terminals and TERM names a type that can address the cursor; otherwise the screen is
// kept in memory only. A terminal that cannot (TERM unset, dumb, unknown) is told so in
// one line on standard error: by offer_console, naming the console socket to watch the
// door with, or by shutdown when the door ends before it offers one.
// Keys come from the terminal, or, when VELMORAN_LOCAL_KEYS names a file or FIFO, from
// that file (its bytes are PC keys: an extended key is a 0 byte then the scan code).
// When VELMORAN_SCREEN_DUMP names a file, the screen is written there as text at each
// redraw and at shutdown. shutdown() is registered to run at exit and on fatal signals
// that nobody else handles. Calling init() again does nothing.
// A sysop's console attached on the door's console socket (console_link, opened by the
// runtime) is drawn like the terminal, its keys are local keys, and shutdown() removes
// the socket; while none is attached it costs the drawing one flag.
// With TerminalUse::never the terminal is left alone from the start (standard input and
// output are the caller's line): the screen is kept in memory (and the dump) only.
enum class TerminalUse { when_usable, never };
void init(TerminalUse use = TerminalUse::when_usable);
// The same start values without touching the terminal or the environment: the screen in
// memory only, keys only from push_keys(). For tests and tools.
void init_model_only();
// Restores the sysop's terminal (safe to call more than once, and from the error trap
// before it reports), writes the last screen dump, undoes the binding of the layers
// above and gives std::cout back to standard output.
void shutdown();
// The console knows no layer above it. A layer that routes its own output here (the
// door's file-layer message lines onto bios_write_line, the redraw before its timed
// waits) names a binding: bind runs once the console is started for real (at init(),
// or at once when it already is; never after init_model_only()), unbind in shutdown()
// before the terminal is given back. A new binding replaces the old one.
struct Binding {
  void (*bind)() = nullptr;
  void (*unbind)() = nullptr;
};
void set_binding(Binding binding);
// Around an outside program that uses the terminal: suspend hands the terminal back in
// its ordinary mode; resume takes it again and repaints the whole screen.
void suspend_terminal();
void resume_terminal();
// When standard input/output turn out to be the caller's line (the stdio endpoint on a
// pty), the port driver calls this before it uses them: the terminal is given back at
// once, its keys are no longer read, and the screen stays in memory (and the dump) only.
void detach_terminal();
// Offers the sysop's console socket at the path (see console_link) while the console is
// started for real (never after init_model_only()). False when none is offered.
bool offer_console(const std::string &socket_path);
// Why the sysop's terminal is not drawn on although standard input and output are
// terminals ("the terminal (TERM=dumb) cannot address the cursor"); empty otherwise.
const std::string &terminal_refused();
// True while the screen is drawn on a real terminal.
bool terminal_active();

// Coalesced redraw of the terminal (and the screen dump): call it freely; it draws only
// when something changed and at least a short interval has passed since the last draw.
// Every write below already calls it.
void refresh();
// Draws any change at once. The input side calls it just before it sleeps, so the end
// of a burst of output is always on screen while the door waits.
void refresh_now();

// ---- Keyboard ----

// Descriptor to poll() for local keys (and the console socket while it is offered), or
// -1 when no descriptor can wake the wait (no keyboard, or keys pushed by a test).
int keyboard_fd();
// Milliseconds after which key_pressed() may turn true with no new input (a lone ESC
// becomes a key when its timeout runs out), or -1 when nothing is pending. A wait on
// keyboard_fd() should not sleep longer than this.
int key_wait_ms();
// True when a key waits or pending_scan is not 0. Never waits.
bool key_pressed();
// key_pressed() for output that asks on every write: keys already taken in or pushed by
// a test count at once, but the keyboard itself is looked at (a system call) only when
// a few milliseconds have passed on the monotonic clock since the last look, or after a
// few hundred asks, so a long display sees a key within 2 ms at no cost per write. The
// clock itself is read only every few asks (at most 16) while they come fast.
bool key_pressed_during_output();
// The next key: pending_scan first; otherwise waits for a key (through pc_clock), and
// for an extended key stores its scan code in pending_scan and returns 0.
// After init_model_only() with no pushed key left it aborts: no key could ever come.
std::uint8_t read_key();
// Tests: queues PC keys as if typed (a 0 byte followed by a scan code is an extended
// key), ahead of any other key source.
void push_keys(std::string_view pc_keys);
void push_extended_key(std::uint8_t scan);

// ---- Cursor, blanking, region (rows and columns count from 1) ----

int cursor_column(); // 1-80
int cursor_row();    // 1-25
void set_cursor(int column, int row);
// Whole screen blanked in screen_attr, then the cursor to column 1, row 1.
void blank_screen();
// From the cursor to column 80 of its row in screen_attr; the cursor stays.
void blank_to_line_end();
// Rows 1 to region_bottom move up one line; the new last line is blank in screen_attr.
void scroll_region_up();
void set_region_full();          // region_bottom := 25
void set_region_bottom(int row); // region_bottom := row

// The hardware cursor shown or hidden (shown at start); a hidden cursor still moves.
void show_cursor(bool visible);
bool cursor_shown();
// True unless the screen is drawn on a terminal without colours (a monochrome display).
bool colour_display();

// ---- The two output channels ----

// The bios_screen channel: the characters are put on screen at once by the BIOS writer
// (BEL through dos_console, BS, LF scrolling only on the region's last row, CR, any
// other character written in screen_attr with the wrap after column 80).
void bios_write(std::string_view text);
void bios_write_line(std::string_view text); // text, then CR LF
// DOS standard output: the bytes go through the ANSI console (colour sequences, cursor
// movement, clear screen and line, wrap at column 80, whole-screen scroll from row 25);
// BEL sounds on the sysop's terminal.
void dos_console_write(std::string_view bytes);
// The end of a line of caller output: CR through the ANSI console, then LF by the BIOS
// writer, with one look at whether the screen is due to be drawn.
void line_end();

// Many lines (count of them) of caller output at once, each "TEXT\r\n" with TEXT plain characters
// and whole colour sequences that fit on the row from where the cursor is (no wrap): the screen
// ends as it would after dos_console_write(TEXT) and line_end() for each, but lines that would
// scroll off before the end are never put into cells (only their colours are taken). Only when
// lines_whole() says so. The last lines wait, as text, until the screen is looked at (a draw,
// the dump, any other write or look through this module): a long display puts only what is
// seen at such moments into cells, and at most a few screenfuls of text wait.
void console_lines(std::string_view lines, int count);
// Whether console_lines may be used now: the ANSI console between sequences and the
// cursor within the region, where no line of output drifts into the status rows.
bool lines_whole();
// Puts the lines console_lines keeps waiting into the cells. Every look at the screen and
// every write through this module does it first; for code that reads the screen model or
// the ANSI console's state itself.
void settle();

// ---- Looking at the screen (tests, dumps) ----

// The screen as 25 lines of 80 characters each, code page 437 shown as UTF-8 (control
// codes as their PC glyphs, 0 and 255 as spaces), each line ending in "\n".
std::string screen_text();
// One row (1-25) of screen_text() without its line end.
std::string row_text(int row);
std::uint8_t char_at(int column, int row); // the stored code page 437 byte
std::uint8_t attr_at(int column, int row); // its attribute
// Times BEL has sounded since start (tests).
int bell_count();

} // namespace local_screen
