// What every program answers to --help and --version, the GNU way: the usage text, or
// the program's name and version, on standard output, and exit code 0.
#pragma once

#include <string>
#include <string_view>

namespace program_info {

// The version every program of this build reports.
std::string_view version();

// The line "PROGRAM (Velmoran) VERSION" and its line end, as --version shows it.
std::string version_line(std::string_view program);

// When the first argument is --help or --version, writes the usage text or the line
// "PROGRAM (Velmoran) VERSION" on standard output and gives true: the program then ends
// with exit code 0. Any other command line gives false and writes nothing.
bool answered(int argc, const char *const *argv, std::string_view program, std::string_view usage);

// The folder the running program's file lies in ("" when it cannot be told): where its
// companion programs are installed beside it.
std::string own_folder();

} // namespace program_info
