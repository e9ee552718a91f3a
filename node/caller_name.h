// Who a node's caller is: a name from outside (the rlogin handshake, --guest) cleaned to
// what the PCBoard record holds, and refused when it would make the caller the sysop.
#pragma once

#include "common/short_text.h"

#include <string>
#include <string_view>

namespace caller_name {

// The width of the name in PCBoard's USERS record.
using Name = ShortText<25>;

// Printable ASCII only (every other byte dropped), runs of spaces as one, no space at
// either end, cut to the record's 25 characters.
Name cleaned(std::string_view raw);

// Why the cleaned name may not be a caller's, or "" when it may: an empty name, SYSOP,
// or the board's sysop (PCBOARD.DAT's line 2), in any letter case.
std::string refusal(std::string_view name, std::string_view board_sysop);

} // namespace caller_name
