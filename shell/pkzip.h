// PKZIP: adding files to a ZIP archive under their base names (deflated), replacing a
// member of the same name in any letter case; the archive is replaced whole on success.
#pragma once

#include "shell/host_io.h"

#include <string>
#include <vector>

namespace pkzip {

// Exit codes in the style of the classic tool.
constexpr int done = 0, bad_archive = 3, nothing_to_do = 12, write_failed = 14, read_failed = 15,
              bad_parameters = 16;

// PKZIP [-a] ARCHIVE FILE...: files may hold wildcards.
int run(const std::vector<std::string> &args, const host_io::Streams &io);

} // namespace pkzip
