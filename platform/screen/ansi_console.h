// The ANSI console: what DOS standard output shows when an ANSI.SYS-style driver is
// loaded, interpreted onto a screen. Input may arrive split at any byte.
#pragma once

#include "platform/screen/screen_model.h"

#include <cstdint>
#include <string_view>

namespace ansi_console {

constexpr int max_params = 16;

// The colour a sequence selected, before it becomes an attribute.
struct Rendition {
  int fg = 7, bg = 0; // PC colour numbers 0-7
  bool bold = false, blink = false, reverse = false, conceal = false;
};

// One console's parser: where it is inside a sequence, the colour, the saved cursor and
// the wrap mode. A plain value; a default one is idle, attribute 0x07, wrap on.
struct Parser {
  std::uint8_t state = 0; // idle, after ESC, or inside ESC [
  int params[max_params] = {};
  int param_count = 0;        // parameters started so far (the one being read included)
  bool param_started = false; // a digit or ';' has been seen in this sequence
  Rendition rendition;
  std::uint8_t attr = 0x07;
  int saved_column = 0, saved_row = 0;
  bool wrap = true;
};

// Interprets the bytes onto the screen: text in the current attribute with the wrap
// after column 80 and the whole-screen scroll from row 25; BEL rings, BS, TAB, LF, CR
// move; ESC [ sequences for colour (m), cursor movement (A B C D H f), erasing (J K),
// saving and restoring the cursor (s u) and line wrap (=7h / =7l). Unknown sequences
// are dropped.
void write(Parser &parser, screen_model::Screen &screen, std::string_view bytes);

// ---- The door's console, writing onto the door's screen ----

// Its parser to the idle state, attribute 0x07, no saved cursor, wrap on.
void reset();
void write(std::string_view bytes);
// The attribute text is written in now.
std::uint8_t attribute();
// Plain text from `from` on: characters shown as they are (no control code) and whole
// colour sequences, and not the byte stop ('\0' for none). Gives where it ends (the
// first other byte, or text.size()) and adds the columns it takes to width.
std::size_t plain_span(std::string_view text, std::size_t from, int &width, char stop = '\0');
// True when the parser is between sequences (not after an ESC or inside ESC [).
bool idle();
// Takes the colour sequences of a text of plain characters, CR, LF and whole colour
// sequences into the parser, as writing it would, without touching the screen: for text
// that would scroll off the screen before anyone looks at it.
void take_colours(std::string_view text);

} // namespace ansi_console
