// Finding what a command word names: a batch file (NAME.BAT in any letter case, the
// current directory first, then PATH) or a program on PATH, never through a shell.
#pragma once

#include <string>
#include <string_view>

namespace path_search {

enum class Kind { none, batch, program };

struct Found {
  Kind kind = Kind::none;
  std::string path; // host path
};

// A word with a directory is a DOS name of its own; a bare word is looked for as a
// batch file in the current directory, then as a program or batch file on PATH.
// Programs are not taken from the current directory, only from PATH.
Found find(std::string_view word);

// The host path of a program on PATH by its exact name, or empty.
std::string find_program(std::string_view name);

} // namespace path_search
