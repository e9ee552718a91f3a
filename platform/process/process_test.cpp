// Tests of starting outside programs: exit codes with their termination type, start
// errors, the child's standard files and signal actions, deadlines and stopping.
#include "platform/process/process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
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

std::string captured_text;
void capture(std::string_view bytes) {
  captured_text += bytes;
}

// Captured: input /dev/null, output and error one pipe whose bytes all reach the sink,
// even when a background program the child left keeps the pipe open.
TEST(Process, CapturedOutputReachesTheSink) {
  captured_text.clear();
  process::SpawnResult r = process::spawn_and_wait(
      "/bin/sh",
      {"-c", "read x; echo \"in=$? $(readlink /proc/$$/fd/0)\"; echo err >&2; "
             "head -c 20000 /dev/zero | tr '\\0' y; exit 4"},
      process::StandardFiles::captured, capture);
  EXPECT_EQ(0, r.start_error);
  EXPECT_EQ(4, r.exit_code);
  EXPECT_EQ("in=1 /dev/null\nerr\n" + std::string(20000, 'y'), captured_text);

  captured_text.clear();
  std::string pid_file = temp_file();
  r = process::spawn_and_wait("/bin/sh", {"-c", "sleep 60 & echo $! > " + pid_file + "; echo done"},
                              process::StandardFiles::captured, capture);
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ("done\n", captured_text);
  const int background = std::atoi(read_all(pid_file).c_str());
  ASSERT_GT(background, 0);
  EXPECT_EQ(0, kill(background, 0)) << "still running: the call did not wait for it";
  kill(background, SIGKILL);
  unlink(pid_file.c_str());
}

void on_signal(int) {}

// The child starts with the default action for the signals the parent ignores or
// handles, and the parent ignores the terminal's interrupt and quit only while it waits.
// Any other signal the parent ignores stays ignored, as across an exec; a handled one
// gets its default.
TEST(Process, SignalActions) {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGHUP, SIG_IGN);
  std::signal(SIGUSR1, SIG_IGN);
  std::signal(SIGUSR2, on_signal);
  std::string out = temp_file();
  // The child interrupts the parent (which must survive) and records its own ignore mask.
  process::SpawnResult r =
      sh("kill -INT $PPID; kill -QUIT $PPID; grep SigIgn /proc/$$/status > " + out);
  EXPECT_EQ(0, r.exit_code);
  std::string line = read_all(out);
  ASSERT_EQ(0u, line.rfind("SigIgn:", 0)) << line;
  unsigned long long ignored = std::strtoull(line.c_str() + 7, nullptr, 16);
  for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGHUP, SIGTERM, SIGUSR2})
    EXPECT_EQ(0u, ignored & (1ull << (sig - 1))) << "signal " << sig;
  EXPECT_NE(0u, ignored & (1ull << (SIGUSR1 - 1)));
  unlink(out.c_str());
  std::signal(SIGUSR1, SIG_DFL);
  std::signal(SIGUSR2, SIG_DFL);

  struct sigaction now;
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(SIG_DFL, now.sa_handler);
  sigaction(SIGQUIT, nullptr, &now);
  EXPECT_EQ(SIG_DFL, now.sa_handler);
}

// Reads what a pipe brings until its writers are gone.
std::string drain(int fd) {
  std::string text;
  char buf[256];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0)
    text.append(buf, std::size_t(n));
  close(fd);
  return text;
}

// Output and error swapped (each one's source is the other's number): both must still
// land where they were sent.
TEST(Process, StreamsThatNameEachOther) {
  int out[2], err[2];
  ASSERT_EQ(0, pipe2(out, O_CLOEXEC));
  ASSERT_EQ(0, pipe2(err, O_CLOEXEC));
  int saved_out = dup(1), saved_err = dup(2);
  dup2(out[1], 1);
  dup2(err[1], 2);
  process::Spawn s;
  s.path = "/bin/sh";
  s.argv = {"sh", "-c", "echo to-out; echo to-err >&2"};
  s.out = 2;
  s.err = 1;
  int pid = process::start(s);
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  close(saved_out);
  close(saved_err);
  close(out[1]);
  close(err[1]);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(0, process::wait_exit(pid));
  EXPECT_EQ("to-err\n", drain(out[0]));
  EXPECT_EQ("to-out\n", drain(err[0]));
}

// Runs body in a child process whose descriptor limit is lowered to limit, and gives
// what body reported.
std::string under_descriptor_limit(rlim_t limit, std::string (*body)()) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0)
    return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    rlimit r;
    getrlimit(RLIMIT_NOFILE, &r);
    r.rlim_cur = limit;
    std::string text = setrlimit(RLIMIT_NOFILE, &r) == 0 ? body() : "no limit";
    if (write(report[1], text.data(), text.size()) < 0)
      _exit(1);
    _exit(0);
  }
  close(report[1]);
  std::string text = drain(report[0]);
  waitpid(pid, nullptr, 0);
  return text;
}

// A fresh pipe's ends at the numbers given (close-on-exec, as the door opens everything).
void pipe_at(int read_fd, int write_fd) {
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0)
    return;
  dup3(p[0], read_fd, O_CLOEXEC);
  dup3(p[1], write_fd, O_CLOEXEC);
  close(p[0]);
  close(p[1]);
}

// In the lowered-limit child: output and error swapped, input /dev/null from 7, the
// line passed to 7 (the input's own number) with its number in the environment, and
// descriptor 9 passed at its own number although it is close-on-exec.
std::string swapped_streams_and_a_passed_line() {
  pipe_at(20, 1); // what the child's error reaches
  pipe_at(21, 2); // what the child's output reaches
  pipe_at(22, 8); // the line
  pipe_at(23, 9);
  const int null_device = open("/dev/null", O_RDONLY | O_CLOEXEC);
  dup3(null_device, 7, O_CLOEXEC);
  close(null_device);
  process::Spawn s;
  s.path = "/bin/sh";
  s.argv = {"sh", "-c",
            "echo to-out; echo to-err >&2; read x; echo \"in=$? line=$VELMORAN_LINE_FD\" >&7; "
            "echo kept >&9"};
  s.in = 7;
  s.out = 2;
  s.err = 1;
  s.handover.descriptors = {{8, 7}, {9, 9}};
  s.handover.environment = {{"VELMORAN_LINE_FD", "7"}};
  const int pid = process::start(s);
  if (pid < 0)
    return "start failed: " + std::to_string(process::last_error());
  const int code = process::wait_exit(pid);
  for (int fd : {1, 2, 7, 8, 9})
    close(fd);
  return std::to_string(code) + "|" + drain(20) + drain(21) + drain(22) + drain(23);
}

// In the lowered-limit child: every number taken, so a source cannot be copied.
std::string no_number_free() {
  while (dup(0) >= 0) {
  }
  process::Spawn s;
  s.path = "/bin/true";
  s.argv = {"true"};
  s.out = 0;
  s.in = 1;
  const int pid = process::start(s);
  return std::to_string(pid) + " " + std::to_string(process::last_error());
}

// Moves that overwrite each other's sources and passed descriptors work under a low
// descriptor limit: copies go to the lowest free numbers, never to fixed high ones.
TEST(Process, DescriptorsUnderALowLimit) {
  EXPECT_EQ("0|to-err\nto-out\nin=1 line=7\nkept\n",
            under_descriptor_limit(32, swapped_streams_and_a_passed_line));
  EXPECT_EQ("-1 4", under_descriptor_limit(32, no_number_free));
}

// The handover through spawn_and_wait: a descriptor at the child's number, and
// variables set over ours while ours stay as they are.
TEST(Process, HandoverReachesTheChild) {
  setenv("VELM_TEST_KEPT", "kept", 1);
  setenv("VELM_TEST_OVER", "old", 1);
  int line[2];
  ASSERT_EQ(0, pipe2(line, O_CLOEXEC));
  process::Handover h;
  h.descriptors = {{line[1], 7}};
  h.environment = {{"VELM_TEST_OVER", "new"}, {"VELM_TEST_ADDED", "added"}};
  captured_text.clear();
  process::SpawnResult r =
      process::spawn_and_wait("/bin/sh",
                              {"-c", "echo \"$VELM_TEST_KEPT $VELM_TEST_OVER $VELM_TEST_ADDED\"; "
                                     "env | grep -c '^VELM_TEST_OVER='; echo line >&7"},
                              process::StandardFiles::captured, capture, h);
  close(line[1]);
  EXPECT_EQ(0, r.start_error);
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ("kept new added\n1\n", captured_text);
  EXPECT_EQ("line\n", drain(line[0]));
  EXPECT_STREQ("old", getenv("VELM_TEST_OVER"));
  unsetenv("VELM_TEST_KEPT");
  unsetenv("VELM_TEST_OVER");
}

TEST(Process, StartErrorIsKept) {
  process::Spawn s;
  s.path = "/nonexistent/velm-program";
  s.argv = {"velm-program"};
  EXPECT_EQ(-1, process::start(s));
  EXPECT_EQ(2, process::last_error());
}

// A child that runs until its input closes: a wait with a deadline gives up while it
// runs, and takes its exit once it has ended.
TEST(Process, WaitWithinADeadline) {
  int in[2];
  ASSERT_EQ(0, pipe2(in, O_CLOEXEC));
  process::Spawn s;
  s.path = "/bin/cat";
  s.argv = {"cat"};
  s.in = in[0];
  s.out = s.err = open("/dev/null", O_WRONLY | O_CLOEXEC);
  int pid = process::start(s);
  close(in[0]);
  close(s.out);
  ASSERT_GT(pid, 0);
  int code = -1;
  EXPECT_FALSE(process::wait_exit_within(pid, 20, code));
  close(in[1]);
  ASSERT_TRUE(process::wait_exit_within(pid, 30000, code));
  EXPECT_EQ(0, code);
}

// Stopping asks first and forces a child that will not listen once the grace is over.
TEST(Process, StopAsksThenForces) {
  struct Case {
    const char *script;
    int code;
  } cases[] = {
      {"echo ready; exec cat", 128 + SIGTERM},
      {"trap '' TERM; echo ready; exec cat", 128 + SIGKILL},
  };
  for (const Case &c : cases) {
    int in[2], out[2];
    ASSERT_EQ(0, pipe2(in, O_CLOEXEC));
    ASSERT_EQ(0, pipe2(out, O_CLOEXEC));
    process::Spawn s;
    s.path = "/bin/sh";
    s.argv = {"sh", "-c", c.script};
    s.in = in[0];
    s.out = out[1];
    int pid = process::start(s);
    close(in[0]);
    close(out[1]);
    ASSERT_GT(pid, 0);
    char ready[6];
    ASSERT_EQ(6, read(out[0], ready, sizeof ready)) << c.script; // the trap is in place
    EXPECT_EQ(c.code, process::stop(pid, 50)) << c.script;
    close(in[1]);
    close(out[0]);
  }
}

} // namespace
