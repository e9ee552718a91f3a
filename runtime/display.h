// Caller display: every text for the caller (serial line, debug log, printer, local
// screen), colours, and the line count with its named meanings. The pause on it ("More:")
// and file display are the pager's, above input.
#pragma once

#include "common/short_text.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace display {

// What the display reaches above itself, installed by start-up; unset, nothing happens.
struct Hooks {
  void (*keyboard_poll)() = nullptr; // one look at the local keyboard (and the line's cancel)
  void (*carrier_check)() = nullptr; // after each line: the carrier still holds
  bool operator==(const Hooks &) const = default;
};

// The module's values in one place: reset() puts each back as at program start.
struct Local {
  // Parameters of the ANSI colour sequences, index 0-8 (0: the board's default colour,
  // set at start-up from PCBOARD.DAT; "0" until then).
  ShortText<8> colour_table[9] = {"0", "1;31", "1;32", "1;33", "1;34", "1;35", "1;36", "1;37", "0"};
  // The last colour sequence handed out ("none" at start, so the first request yields one).
  ShortText<8> last_colour = "none";
  // Lines shown since the last pause; only the operations below give it a meaning.
  std::int16_t line_count = 0;
  Hooks hooks;

  void reset();
  bool operator==(const Local &) const = default;
};
extern Local local;

inline ShortText<8> (&colour_table)[9] = local.colour_table;
inline ShortText<8> &last_colour = local.last_colour;
// Read by all; written only through the operations below.
inline const std::int16_t &line_count = local.line_count;

constexpr std::int16_t lines_cancelled = 2000;
constexpr std::int16_t lines_non_stop = -30000;
constexpr std::int16_t lines_logoff = -1000;

// ---- The line count's meanings ----
// >= 2000: the caller's output is cancelled (only a cancel sets it: counting stops at
// 1999). A negative count is not counted: no "More:" comes until a prompt or a pause
// sets a new count.
void cancel();              // 2000: output cancelled until the next prompt
void non_stop();            // -30000: the caller asked for no pauses (NS)
void no_pause_for_logoff(); // -1000: the log-off text runs without pauses
void new_page();            // 1: a prompt was answered, its line begins the page
void screen_cleared();      // 0: a clear screen started an empty page
bool output_cancelled();    // the count is at the cancel value (or counted up to it)

// Sets colour 0 from PCBOARD.DAT: attribute code + ";" + colour code, cut to 8.
void set_default_colour(std::string_view attribute_code, std::string_view colour_code);

// Sends the text to the caller, copies it to the debug log and the printer, shows it
// locally, and polls the local keyboard once (also for an empty text).
void display_text(std::string_view text);
void display_char(char c);
void display_spaces(int n); // n 0-255
void beep();
// CR LF, counts the line, checks the carrier.
void new_line();
void display_line(std::string_view text);
// Whole lines at once, each "TEXT\r\n": what display_line(TEXT) for each would send,
// show and count, with one look at the keyboard and one carrier check for them all (a
// cancel at that look ends them after the first, as it would one line at a time).
// TEXT is plain characters and whole colour sequences that fit on the row from the
// cursor, and the line takes them now (port::send_room); only when lines_whole() says so.
void display_lines(std::string_view lines, int count);
// Whether the local copy takes whole lines now (see local_screen::lines_whole).
bool lines_whole();
// The columns a line may take on the local copy without wrapping: from the cursor, or
// from the row's start for the lines after the first; no limit when nothing is copied.
int line_room(bool first);
// The door's own clear: erase the screen, then home the cursor. Terminals of the xterm
// family leave the cursor where it was on ESC [2J, so without the home every screen
// after a clear would be drawn from wherever the last one ended. Display files pass as
// the sysop wrote them.
inline constexpr std::string_view clear_sequence = "\x1b[2J\x1b[H";
// Sends clear_sequence, whatever ansi_enabled says (callers test it themselves).
void clear_screen();
// Shows everything written so far: draws the local screen and puts on the caller's line
// what it still holds. Every wait, timed or for a key, calls it before it sleeps.
void show_pending();

// The colour sequence of index 0-8, or empty when ANSI is off or it is already in force.
ShortText<20> colour_code(int index);
ShortText<20> red_code();
ShortText<20> green_code();
ShortText<20> yellow_code();
ShortText<20> magenta_code();
ShortText<20> cyan_code();
ShortText<20> white_code();
ShortText<20> normal_code();
void display_red(std::string_view text);
void display_green(std::string_view text);
void display_yellow(std::string_view text);
void show_default_colour();

} // namespace display
