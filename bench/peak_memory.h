// The benchmarks' peak memory of a child run under ptrace: read from its own status
// while it is stopped at its exit, and the step that lets a stopped child go on.
#pragma once

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/ptrace.h>
#include <sys/types.h>
#include <sys/wait.h>

namespace bench_peak {

// The peak resident memory in KiB of the process, or -1.
inline long peak_kib(pid_t pid) {
  long kib = -1;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", int(pid));
  if (std::FILE *f = std::fopen(path, "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::strncmp(line, "VmHWM:", 6) == 0)
        kib = std::atol(line + 6);
    std::fclose(f);
  }
  return kib;
}

// For a traced child that waitpid reported stopped: sets peak once it stops at its
// exit, and lets it go on (with the signal that stopped it, unless ptrace's own).
inline void step(pid_t pid, int status, long &peak) {
  if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8)))
    peak = peak_kib(pid);
  const int signal = WIFSTOPPED(status) && WSTOPSIG(status) != SIGTRAP ? WSTOPSIG(status) : 0;
  ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void *>(long(signal)));
}

} // namespace bench_peak
