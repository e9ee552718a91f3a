// The sysop's command map: a command word may stand for another program, set in the
// environment as VELMCMD_MAP_<WORD>=PROGRAM [WORDS...]; unmapped words keep their meaning.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace command_map {

// The words a command word was mapped to (the program first), or none. The word is
// looked up in upper case, without a .EXE or .COM extension.
std::vector<std::string> lookup(std::string_view command_word);

// The name of the environment variable that maps a command word ("" when the word
// cannot be mapped: only letters, digits and _ make a name).
std::string variable_for(std::string_view command_word);

} // namespace command_map
