// What the drop-file readers share: a drop file's lines read through the text-file
// device, and the readings of numbers, dates and times that their fields need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drop_file {

// Reads up to max_lines lines (each cut to 255 characters, the rest of a longer line
// skipped; CR LF or LF ends a line, a Ctrl-Z ends the file). Gives the I/O result: 0,
// or the DOS error of the failed open or read (2: no such file in any letter case).
int read_lines(std::string_view name, std::size_t max_lines, std::vector<std::string> &lines);

// A plain decimal integer: an optional sign and digits, nothing else (no blanks), in
// the range of a signed 16-bit number. Anything else gives nothing.
std::optional<std::int16_t> plain_integer(std::string_view text);

// A count as drop files write it: digits only, blanks around them allowed, at most
// max. Anything else gives nothing.
std::optional<long> count(std::string_view text, long max);

// Minutes since midnight of an HH:MM text: characters 1-2 as a plain integer times 60,
// plus characters 4-5 likewise; an unreadable part counts as 0.
std::int16_t minutes_of(std::string_view hhmm);

// The six date digits year, month, day (YYMMDD, as the door reads and writes a USERS
// date) of an MM-DD-YY (or MM/DD/YY) text: characters 7-8, 1-2 and 4-5; a four-digit
// year (MM/DD/YYYY) gives its last two digits.
std::string date_digits(std::string_view date);

// The text without the blanks (spaces and tabs) at either end.
std::string trimmed(std::string_view text);

// A line as a message quotes it: in double quotes, control characters as \xNN.
std::string quoted(const std::string &text);

// Characters from..from+n-1 (0-based) of a text, as far as the text reaches.
std::string part(std::string_view text, std::size_t from, std::size_t n);

} // namespace drop_file
