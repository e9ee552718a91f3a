// What the sysop types in velmedit's dialogues: upper-casing of names and settings, and
// the signed number conversion of the numeric entries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace entries {

// The letters a to z become A to Z; every other character stays as typed.
std::string upper_case(std::string_view text);

// Leading spaces, an optional "+" or "-", then decimal digits or "$" and hexadecimal
// digits, and nothing after: true with the value's low 16 bits (worked in 32 bits).
// False, value untouched, when the text does not convert.
bool convert_number(std::string_view text, std::int16_t &value);

} // namespace entries
