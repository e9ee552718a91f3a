// --help and --version: only as the first argument, so that a command line whose later
// words happen to read "--help" (velmcmd's "/C ECHO --help") stays the program's own.
#include "platform/process/program_info.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#ifndef VELMORAN_VERSION
#error "VELMORAN_VERSION is set by the build"
#endif

namespace program_info {

std::string_view version() {
  return VELMORAN_VERSION;
}

std::string version_line(std::string_view program) {
  return std::string(program) + " (Velmoran) " + std::string(version()) + "\n";
}

bool answered(int argc, const char *const *argv, std::string_view program, std::string_view usage) {
  if (argc < 2)
    return false;
  std::string text;
  if (std::strcmp(argv[1], "--help") == 0)
    text = usage;
  else if (std::strcmp(argv[1], "--version") == 0)
    text = version_line(program);
  else
    return false;
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  return true;
}

std::string own_folder() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0)
    return {};
  std::string p(path, std::size_t(n));
  const std::size_t cut = p.find_last_of('/');
  return cut == std::string::npos ? std::string() : p.substr(0, cut == 0 ? 1 : cut);
}

} // namespace program_info
