// Code page 437 and Unicode: the character each byte stands for in a text, the glyph
// the PC shows for it on the screen (control codes as pictures), and the ways back.
#pragma once

#include <cstdint>
#include <string>

namespace cp437 {

// ---- Text: bytes below 80h are ASCII, FFh is the no-break space ----

// The Unicode character the byte stands for in a text.
char32_t text_char(std::uint8_t byte);
// The byte that stands for the character in a text, or -1 when code page 437 has none.
int text_byte(char32_t ch);

// ---- The screen: what the PC shows for each byte ----

// The Unicode character the PC shows for the byte: 01h-1Fh and 7Fh as their pictures,
// 00h and FFh as a space.
char32_t to_unicode(std::uint8_t byte);
// The same as UTF-8.
std::string to_utf8(std::uint8_t byte);
// The byte whose glyph is the character, or -1 when code page 437 has none. Printable
// ASCII maps to itself; the control-code pictures map back to their codes.
int from_unicode(char32_t ch);

} // namespace cp437
