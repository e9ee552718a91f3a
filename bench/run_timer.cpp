// The benchmarks' timer: runs each command RUNS times in turn (output discarded) and
// prints per command the median and mean wall time of one whole-process run in ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: run_timer RUNS PROGRAM [ARGS...] [:: PROGRAM [ARGS...]]...\n");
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
    std::sort(m.begin(), m.end());
    double sum = 0;
    for (double v : m)
      sum += v;
    std::printf("%.2f %.2f\n", m[m.size() / 2], sum / double(m.size()));
  }
  return 0;
}
