// Code page 437 to Unicode: the glyph the PC shows for each byte, control codes
// included (the BIOS writer shows them as pictures), and the way back for typed text.
#pragma once

#include <cstdint>
#include <string>

namespace cp437 {

// The Unicode character the PC shows for the byte; 0 and 255 show as a space.
char32_t to_unicode(std::uint8_t byte);
// The same as UTF-8.
std::string to_utf8(std::uint8_t byte);
// The byte whose glyph is the character, or -1 when code page 437 has none. Printable
// ASCII maps to itself; the control-code pictures map back to their codes.
int from_unicode(char32_t ch);
// Appends the UTF-8 form of a Unicode character.
void append_utf8(std::string &out, char32_t ch);

} // namespace cp437
