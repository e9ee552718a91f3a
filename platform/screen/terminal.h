// The renderer: draws the door's screen on the sysop's terminal with ncursesw (code
// page 437 glyphs, 16 PC colours, blink, the cursor) and gives the terminal back.
#pragma once

#include <string>

namespace terminal {

// Whether the door's screen can be drawn on standard input and output: both must be
// terminals, and TERM must name a terminal type whose terminfo entry addresses the
// cursor (not unset, "dumb", unknown to terminfo, or a type without "cup").
enum class Fit { drawable, not_a_terminal, no_cursor };
Fit fit();
// The same without loading the terminfo entry: a type it does not know or that cannot
// address the cursor is found by open() instead, which then refuses it having drawn
// nothing. For a program that opens the terminal at once (the entry is loaded once).
Fit fit_by_name();
// True when fit() is drawable.
bool usable();
// For messages: "the terminal (TERM=dumb) cannot address the cursor", TERM's value
// shown as it is, or "TERM is not set".
std::string no_cursor_text();
// Takes the terminal (raw keys, no echo) and adds terminfo's key strings to the key
// decoder. False when ncurses cannot start on it or its type cannot address the cursor;
// the terminal is then left as it was.
bool open();
// Gives the terminal back in its ordinary mode. Safe to call more than once.
void close();
// The same at the program's end: where leaving the alternate screen would hide the last
// screen, its text rows are printed on the ordinary one, the cursor below them.
void close_leaving_screen();
bool active();
// True when the terminal's character set is UTF-8 (typed non-ASCII characters arrive
// as UTF-8 and are mapped back to code page 437).
bool utf8();
// Draws the door's screen as it is now: paints the cells that changed since the last
// draw (screen_diff) and sounds the bells rung since then. After opening, resuming or a
// change of the terminal's size (SIGWINCH) it repaints all: the screen at the top left; on
// a terminal smaller than 80x25 what fits, and a notice on its last row.
void draw();
// True when the terminal's size changed since the last draw.
bool size_change_pending();
// Around an outside program: hands the terminal over, then takes it back and repaints
// every cell.
void suspend();
void resume();
// True when the open terminal shows colours (false when none is open).
bool colours();
// Shows or hides the terminal's cursor; kept for the next open and resume.
void show_cursor(bool visible);
// Descriptor the terminal's keys arrive on.
int input_fd();

} // namespace terminal
