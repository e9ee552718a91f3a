// Writing a packed database back out as the source tree the builder reads, so that a
// sysop can edit a database they only have packed; the rebuild gives the same members.
#pragma once

#include <filesystem>

namespace mkdb_unpack {

struct Counts {
  int manufacturers = 0;
  int models = 0;
  int styles = 0;
};

// Writes `database` as the tree manufacturer/model/style.txt under `dir`, with an ORDER
// file wherever a list is not in name order. `dir` must not exist or be empty. Every
// name is checked before anything is written: a name that cannot be one file name in
// `dir` (or would not come back the same from the tree) is refused, and then nothing
// is written. False after an error message.
bool unpack(const std::filesystem::path &database, const std::filesystem::path &dir,
            Counts &counts);

} // namespace mkdb_unpack
