// The ANSI console: what DOS standard output shows when an ANSI.SYS-style driver is
// loaded, interpreted onto the screen model. Input may arrive split at any byte.
#pragma once

#include <cstdint>
#include <string_view>

namespace ansi_console {

// Parser to its idle state, attribute 0x07, no saved cursor, wrap on.
void reset();
// Interprets the bytes: text in the current attribute with the wrap after column 80
// and the whole-screen scroll from row 25; BEL rings, BS, TAB, LF, CR move; ESC [
// sequences for colour (m), cursor movement (A B C D H f), erasing (J K), saving and
// restoring the cursor (s u) and line wrap (=7h / =7l). Unknown sequences are dropped.
void write(std::string_view bytes);
// The attribute text is written in now.
std::uint8_t attribute();

} // namespace ansi_console
