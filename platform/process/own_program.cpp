// The executable's path from /proc/self/exe, whatever name or link it was started by.
#include "platform/process/own_program.h"

#include <unistd.h>

namespace own_program {

std::string folder() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0)
    return "";
  std::string path(buffer, std::size_t(n));
  const std::size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? std::string(".") : cut == 0 ? "/" : path.substr(0, cut);
}

} // namespace own_program
