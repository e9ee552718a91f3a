// The benchmarks' programs on a pseudo-terminal: one run of a program on a pty of its
// own (TERM=xterm, 80 x 25), its output collected, keys typed, its peak memory and CPU.
#pragma once

#include "bench/peak_memory.h"
#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench_pty {

using Clock = std::chrono::steady_clock;

// User and system time of a reaped process in milliseconds.
inline double rusage_ms(const rusage &u) {
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Waits for a started program: its exit code (-1 when a signal ended it) and the user and
// system time it used, in ms.
inline int wait_used(pid_t pid, double &used_ms) {
  int status = 0;
  rusage use{};
  while (wait4(pid, &status, 0, &use) < 0 && errno == EINTR) {
  }
  used_ms = rusage_ms(use);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Where the next search for a text of text_size in output of have bytes starts: only what
// arrived since the last look is searched (with the text's length before it), so that the
// search of a long output costs no more than reading it.
inline std::size_t next_look(std::size_t from, std::size_t have, std::size_t text_size) {
  return std::max(from, have < text_size ? 0 : have - text_size + 1);
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One program on a pty of 80 x 25 with TERM=xterm: what it wrote so far, whether it
// has ended. With trace_peak it runs under ptrace and its peak resident memory is read
// from its own status as it exits (the counters after wait would include the harness's
// memory from before the exec).
struct PtyRun {
  pid_t pid = -1;
  int master = -1;
  std::string out;
  bool ended = false;
  bool traced = false;
  long peak_kib = -1;
  double used_ms = -1; // user and system time of the whole run, once it has been reaped

  PtyRun(const std::vector<std::string> &argv, const std::string &cwd,
         const std::map<std::string, std::string> &env, bool trace_peak = false)
      : PtyRun(test_support::Command{.argv = argv, .cwd = cwd, .env = env}, trace_peak) {}
  // The command's program, folder and environment (over TERM=xterm); its other fields
  // do not apply on a pty.
  explicit PtyRun(const test_support::Command &c, bool trace_peak = false) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    traced = trace_peak;
    pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
      setenv("TERM", "xterm", 1);
      if (trace_peak)
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
      test_support::exec_command(c);
    }
    if (trace_peak && pid > 0) {
      int status;
      waitpid(pid, &status, 0); // stopped at its exec
      ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void *>(PTRACE_O_TRACEEXIT));
      ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    }
  }
  ~PtyRun() {
    if (!ended && pid > 0) {
      kill(pid, SIGKILL);
      while (!ended)
        reap(true);
    }
    if (master >= 0)
      close(master);
  }

  void reap(bool block) {
    int status;
    rusage use{};
    const pid_t r = wait4(pid, &status, block ? 0 : WNOHANG, &use);
    if (r != pid)
      return;
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      ended = true;
      used_ms = rusage_ms(use);
      return;
    }
    if (traced)
      bench_peak::step(pid, status, peak_kib);
  }

  // Reads what has come within timeout_ms; false once the pty has closed.
  bool pump(int timeout_ms) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) > 0) {
      char buf[65536];
      const ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) {
        out.append(buf, std::size_t(n));
      } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
        reap_all();
        return false;
      }
    }
    if (!ended)
      reap(false);
    return true;
  }
  void reap_all() {
    while (!ended)
      reap(true);
  }
  // Ends the program where it stands (SIGKILL) and reaps it: used_ms is then what it
  // had used until now, the programs it waited for included.
  void end_now() {
    if (!ended && pid > 0)
      kill(pid, SIGKILL);
    reap_all();
  }

  // Waits until the output after position from holds text; false at the deadline.
  bool wait_for(const std::string &text, std::size_t from = 0, int deadline_ms = 30000) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(deadline_ms);
    std::size_t look = from;
    while (out.find(text, look) == std::string::npos) {
      look = next_look(from, out.size(), text.size());
      if (Clock::now() > end || !pump(50))
        return out.find(text, look) != std::string::npos;
    }
    return true;
  }
  // Waits for any output after position from.
  bool wait_output(std::size_t from, int deadline_ms = 30000) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(deadline_ms);
    while (out.size() <= from) {
      if (Clock::now() > end || !pump(50))
        return out.size() > from;
    }
    return true;
  }
  // Reads until the program has ended and the pty is drained; false at the deadline.
  bool wait_end(int deadline_ms = 30000) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(deadline_ms);
    while (pump(50)) {
      if (Clock::now() > end)
        return false;
    }
    reap_all();
    return true;
  }
  void type(const std::string &keys) {
    if (write(master, keys.data(), keys.size()) != ssize_t(keys.size()))
      std::perror("bench_local: keys");
  }
  // Nanoseconds on a processor so far (the scheduler's own count, finer than ticks).
  double cpu_ms() const {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/schedstat", int(pid));
    return std::atof(test_support::read_file(path).c_str()) / 1e6;
  }
  // Nanoseconds on a processor so far, every thread of the process that is still running
  // counted: the program's own time, without that of the programs it started.
  double threads_cpu_ms() const {
    double ms = 0;
    std::error_code e;
    for (const auto &task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", e))
      ms += std::atof(test_support::read_file(task.path() / "schedstat").c_str()) / 1e6;
    return ms;
  }
  // User and system clock ticks used so far.
  long cpu_ticks() const {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    std::string stat = test_support::read_file(path);
    const std::size_t close_paren = stat.rfind(')');
    if (close_paren == std::string::npos)
      return -1;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    std::vector<std::string> fields;
    std::size_t at = close_paren + 2;
    while (at < stat.size() && fields.size() < 13) {
      const std::size_t sp = stat.find(' ', at);
      fields.push_back(stat.substr(at, sp - at));
      at = sp == std::string::npos ? stat.size() : sp + 1;
    }
    return fields.size() < 13 ? -1 : std::atol(fields[11].c_str()) + std::atol(fields[12].c_str());
  }
};

} // namespace bench_pty
