// The checks that keep a list within what the door reads: 80 characters of a line and 100
// entries of a list (a breach is a warning naming the entries), and no control byte in a name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mkdb_checks {

constexpr std::size_t door_line_length = 80;
constexpr std::size_t door_list_entries = 100;

// `entries` in code page 437 as they go into the list file; `list` names the
// list in the warnings (such as "Ford: model list").
void check_list(std::string_view list, const std::vector<std::string> &entries);

// A name that would break its list file (a line end, a Ctrl-Z or another
// control character) is an error; gives false then.
bool check_name(std::string_view where, std::string_view cp437_name);

} // namespace mkdb_checks
