// The interpreter's own commands: COPY, ECHO, REM, DEL/ERASE, REN, TYPE, CD, EXIT, SET,
// and the archive and transfer commands PKZIP, PKUNZIP and DSZ, found by name.
#pragma once

#include "shell/host_io.h"

#include <string>
#include <string_view>
#include <vector>

namespace builtins {

struct Command {
  std::string word;              // the command word as typed
  std::vector<std::string> args; // the words after it, quotes removed
  std::string text;              // the text after it as typed (quotes kept)
};

using Handler = int (*)(const Command &, const host_io::Streams &);

struct Builtin {
  std::string_view name; // upper case
  Handler run;
  bool sets_exit_code; // false: the last program's code stands (ECHO, REM, SET)
};

// The built-in of that name (any letter case; a .EXE or .COM extension is ignored).
const Builtin *find(std::string_view word);

} // namespace builtins
