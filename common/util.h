// Support utilities: paths, texts, the door's number reading, number and date/time
// texts, delays and time slices, environment switches, MBF doubles and bit maps.
#pragma once

#include "common/short_text.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace util {

// dir, a '\' unless dir already ends in a separator ('\' or '/'; an empty dir gets
// one), then name; each part and the result cut to a path text's length (255: host
// paths are longer than DOS's 45 characters).
std::string join_path(std::string_view dir, std::string_view name);
// dir + base + ext, each part and the result cut to a path text's length.
std::string concat_name(std::string_view dir, std::string_view base, std::string_view ext);

// a-z to A-Z in place; other characters (code page 437 included) unchanged.
void upper_case(std::string &text);
template <std::size_t N> void upper_case(ShortText<N> &text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] >= 'a' && text[i] <= 'z')
      text[i] = char(text[i] - 'a' + 'A');
}
std::string upper_cased(std::string_view text);
// Without the trailing characters of code 32 or less.
std::string trim_right(std::string_view text);

// The door's number rule: the digits 0-9 of text (its first 128 characters) in
// order, read as a decimal number kept modulo 2^32; no digits give 0.
std::int32_t digits_value(std::string_view text);
// The low 16 bits of digits_value, as a signed value.
std::int16_t digits_int(std::string_view text);

// Decimal text without leading spaces.
std::string int_text(int n);
std::string long_text(std::int32_t n);
// Four upper-case hexadecimal digits.
std::string hex_word(std::uint16_t n);
// The last two decimal digits of n, with a leading zero.
std::string two_digits(int n);

// Today as MM-DD-YY, today as YYMMDD, now as HH:MM (all from pc_clock::clock()).
std::string date_text();
std::string date_yymmdd();
std::string time_text();
// The time of day since midnight in minutes, seconds, milliseconds (hundredths x 10).
int minute_of_day();
std::int32_t second_of_day();
std::int32_t ms_of_day();

// The multitasker found on first use: 3 not yet looked for, 0 DESQview,
// 1 DoubleDOS, 2 none (always none on this host).
extern int multitasker;

// Waits ms milliseconds in time slices; ends early when the time of day wraps at midnight.
void delay_ms(int ms);
// Gives the processor away for a moment (a 10 ms sleep in the clock's wait).
void give_time_slice();
// A routine run before every sleep of give_time_slice (and so of delay_ms): the runtime
// installs the one that draws what is pending on the local screen. nullptr for none.
void set_before_wait(void (*fn)());

// True when the environment variable's value, cut to 20 characters and
// upper-cased, equals "ON".
bool env_is_on(const char *name);

// An 8-byte Microsoft Binary Format double (exponent in byte 7, sign and mantissa
// in bytes 6 down to 2) as a number, and that number truncated to 32 bits
// (towards zero; out-of-range values are clamped).
double mbf_double_value(const unsigned char (&mbf)[8]);
std::int32_t mbf_double_to_real(const unsigned char (&mbf)[8]);
// The other way: a number as an 8-byte MBF double (0 gives eight zero bytes).
void real_to_mbf_double(double value, unsigned char (&mbf)[8]);

// Bit (k mod 8) of byte (k div 8) of a 5-byte map; k outside 0-39 reads false and
// sets nothing.
bool bit_test(const unsigned char (&map)[5], int k);
void bit_set(unsigned char (&map)[5], int k);

// Replaces the first occurrence of pattern (searched from the start each time) at
// most 10 times; pattern and replacement cut to 65, the line to 255 characters.
void replace_all(std::string &line, std::string_view pattern, std::string_view replacement);

} // namespace util
