// This process's memory as the kernel counts it: resident and peak resident size, for
// the sysop's memory line.
#include "platform/process/memory_use.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace memory_use {

namespace {

struct Field {
  const char *name;
  long MemoryUse::*value;
};
constexpr Field fields[] = {{"VmRSS:", &MemoryUse::resident_kb}, {"VmHWM:", &MemoryUse::peak_kb}};

} // namespace

MemoryUse parse_status(const char *text) {
  MemoryUse m;
  for (const char *line = text; line && *line;) {
    for (const Field &f : fields)
      if (std::strncmp(line, f.name, std::strlen(f.name)) == 0)
        m.*f.value = std::strtol(line + std::strlen(f.name), nullptr, 10);
    line = std::strchr(line, '\n');
    if (line)
      ++line;
  }
  return m;
}

MemoryUse current() {
  std::string text;
  if (std::FILE *f = std::fopen("/proc/self/status", "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
      text.append(buffer, n);
    std::fclose(f);
  }
  return parse_status(text.c_str());
}

} // namespace memory_use
