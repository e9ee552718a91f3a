// Tests of starting outside programs: exit codes with their termination type,
// start errors, the child's standard files and signal actions.
#include "platform/process/process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

process::SpawnResult sh(const std::string &script,
                        process::StandardFiles files = process::StandardFiles::null_device) {
  return process::spawn_and_wait("/bin/sh", {"-c", script}, files);
}

std::string temp_file() {
  char tmpl[] = "/tmp/velm-process-XXXXXX";
  int fd = mkstemp(tmpl);
  close(fd);
  return tmpl;
}

std::string read_all(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Process, ExitCodeAndTerminationType) {
  struct Case {
    const char *script;
    std::uint16_t exit_code;
  } cases[] = {
      {"exit 0", 0},
      {"exit 255", 255},
      {"kill -TERM $$", process::ended_by_signal << 8 | SIGTERM},
      {"kill -KILL $$", process::ended_by_signal << 8 | SIGKILL},
  };
  for (const Case &c : cases) {
    process::SpawnResult r = sh(c.script);
    EXPECT_EQ(0, r.start_error) << c.script;
    EXPECT_EQ(c.exit_code, r.exit_code) << c.script;
  }
}

TEST(Process, StartErrorsAreDosErrors) {
  std::string not_executable = temp_file();
  struct Case {
    std::string program;
    int start_error;
  } cases[] = {
      {"/nonexistent/velm-program", 2},
      {"velm-not-searched-on-path", 2},
      {not_executable, 5},
  };
  for (const Case &c : cases) {
    process::SpawnResult r =
        process::spawn_and_wait(c.program, {}, process::StandardFiles::inherit);
    EXPECT_EQ(c.start_error, r.start_error) << c.program;
    EXPECT_EQ(0, r.exit_code) << c.program;
  }
  unlink(not_executable.c_str());
}

std::string link_of(const std::string &path) {
  char target[512] = {};
  ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, std::size_t(n)) : std::string();
}

TEST(Process, StandardFiles) {
  std::string out = temp_file();
  std::string show = "a=$(readlink /proc/$$/fd/0); b=$(readlink /proc/$$/fd/1); "
                     "c=$(readlink /proc/$$/fd/2); echo \"$a $b $c\" > " +
                     out;
  ASSERT_EQ(0, sh(show, process::StandardFiles::null_device).exit_code);
  EXPECT_EQ("/dev/null /dev/null /dev/null\n", read_all(out));

  ASSERT_EQ(0, sh(show, process::StandardFiles::inherit).exit_code);
  EXPECT_EQ(link_of("/proc/self/fd/0") + " " + link_of("/proc/self/fd/1") + " " +
                link_of("/proc/self/fd/2") + "\n",
            read_all(out));
  unlink(out.c_str());
}

// The child starts with the default action for the signals the parent ignores or
// handles, and the parent ignores the terminal's interrupt and quit only while it waits.
TEST(Process, SignalActions) {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGHUP, SIG_IGN);
  std::string out = temp_file();
  // The child interrupts the parent (which must survive) and records its own ignore mask.
  process::SpawnResult r =
      sh("kill -INT $PPID; kill -QUIT $PPID; grep SigIgn /proc/$$/status > " + out);
  EXPECT_EQ(0, r.exit_code);
  std::string line = read_all(out);
  ASSERT_EQ(0u, line.rfind("SigIgn:", 0)) << line;
  unsigned long long ignored = std::strtoull(line.c_str() + 7, nullptr, 16);
  for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGHUP, SIGTERM})
    EXPECT_EQ(0u, ignored & (1ull << (sig - 1))) << "signal " << sig;
  unlink(out.c_str());

  struct sigaction now;
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(SIG_DFL, now.sa_handler);
  sigaction(SIGQUIT, nullptr, &now);
  EXPECT_EQ(SIG_DFL, now.sa_handler);
}

} // namespace
