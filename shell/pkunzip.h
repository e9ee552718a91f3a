// PKUNZIP: extracting members of a ZIP archive (names compared raw, in any letter case)
// into a directory, each written under a temporary name and renamed into place.
#pragma once

#include "shell/host_io.h"

#include <string>
#include <vector>

namespace pkunzip {

// Exit codes in the style of the classic tool.
// bad_member: a member refused for what it would unpack to, alone or with the members
// before it (see VELMCMD_MAX_MEMBER_BYTES and VELMCMD_MAX_RUN_BYTES).
constexpr int done = 0, warning = 1, bad_member = 3, not_found = 9, bad_parameters = 10,
              no_member = 11, no_memory = 8, disk_full = 50, damaged = 51;

// PKUNZIP [-o] ARCHIVE [DEST\] [MEMBER...]: members may hold wildcards; none means all.
int run(const std::vector<std::string> &args, const host_io::Streams &io);

} // namespace pkunzip
