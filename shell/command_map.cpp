// Only a word of letters, digits and _ (once .EXE or .COM is dropped) has a variable; its
// value is split like a command line and never given to a shell.
#include "shell/command_map.h"

#include "shell/command_line.h"
#include "shell/names.h"

#include <cstdlib>

namespace command_map {

std::string variable_for(std::string_view word) {
  if (names::ends_with_ignoring_case(word, ".EXE") || names::ends_with_ignoring_case(word, ".COM"))
    word.remove_suffix(4);
  if (word.empty())
    return std::string();
  std::string name = names::upper(word);
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
      return std::string();
  return "VELMCMD_MAP_" + name;
}

std::vector<std::string> lookup(std::string_view command_word) {
  std::string var = variable_for(command_word);
  if (var.empty())
    return {};
  const char *value = std::getenv(var.c_str());
  if (!value)
    return {};
  // The value is split like a command line (quotes group); it is never given to a shell.
  return command_line::parse(value).words;
}

} // namespace command_map
