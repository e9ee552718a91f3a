// The benchmarks' timer: runs each command RUNS times in turn (output discarded) and
// prints per command the median and mean wall time of one whole-process run in ms, then
// for each further command the median of the first one's time over its, run by run.
// With --peak it runs one command once and prints its peak resident memory in KiB.
#include "bench/peak_memory.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The peak resident memory of one run, read from the process's own status as it exits
// (stopped there under ptrace): the counters a parent sees after wait include the
// memory of the process that started it, before its exec.
int peak(char **argv) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execv(argv[0], argv);
    _exit(127);
  }
  int status;
  waitpid(pid, &status, 0); // stopped at its exec
  ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void *>(PTRACE_O_TRACEEXIT));
  ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  long kib = -1;
  for (;;) {
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) || WIFSIGNALED(status))
      break;
    bench_peak::step(pid, status, kib);
  }
  std::printf("%ld\n", kib);
  return kib < 0 ? 1 : 0;
}

} // namespace

int main(int argc, char **argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--peak") == 0)
    return peak(argv + 2);
  if (argc < 3) {
    std::fprintf(stderr, "usage: run_timer RUNS PROGRAM [ARGS...] [:: PROGRAM [ARGS...]]...\n"
                         "       run_timer --peak PROGRAM [ARGS...]\n");
    return 2;
  }
  int runs = std::atoi(argv[1]);
  if (runs < 1) {
    std::fprintf(stderr, "run_timer: RUNS must be 1 or more\n");
    return 2;
  }
  std::vector<std::vector<char *>> commands(1);
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "::") == 0) {
      commands.emplace_back();
      continue;
    }
    commands.back().push_back(argv[i]);
  }
  for (auto &c : commands)
    c.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::vector<double>> ms(commands.size());
  for (int i = 0; i < runs; ++i) {
    for (std::size_t k = 0; k < commands.size(); ++k) {
      auto start = std::chrono::steady_clock::now();
      pid_t pid;
      if (posix_spawn(&pid, commands[k][0], &actions, nullptr, commands[k].data(), environ) != 0) {
        std::perror("posix_spawn");
        return 2;
      }
      int status;
      waitpid(pid, &status, 0);
      ms[k].push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed (status %d)\n", commands[k][0], status);
        return 1;
      }
    }
  }
  for (auto &m : ms) {
    double sum = 0;
    for (double v : m)
      sum += v;
    std::printf("%.2f %.2f\n", median(m), sum / double(m.size()));
  }
  for (std::size_t k = 1; k < ms.size(); ++k) {
    std::vector<double> ratio;
    for (int i = 0; i < runs; ++i)
      ratio.push_back(ms[0][std::size_t(i)] / ms[k][std::size_t(i)]);
    std::printf("%.3f\n", median(ratio));
  }
  return 0;
}
