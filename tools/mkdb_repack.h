// Re-packing an existing set of list and style files (A.0, and for each
// manufacturer either its V.m archive or its loose B.m, Cd.m and MdSs.m files).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "tools/mkdb_layout.h"

struct zip; // libzip's archive

namespace mkdb_repack {

// A member's bytes found by its name in any letter case, as DOS would; nothing when it
// is not there or cannot be read.
std::optional<std::string> archive_member(struct zip *archive, const std::string &name);

// Fills `db` from the files in `dir`, their bytes unchanged; checks that every
// list entry the door can choose has its files; false when an error was reported.
bool read_lists(const std::filesystem::path &dir, mkdb_layout::Database &db);

} // namespace mkdb_repack
