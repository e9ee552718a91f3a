// Tests of the shared test support: the process runner takes its arguments as they are,
// feeds and collects every byte and keeps its deadline; the door's launch hands the door
// its line and nothing of the test's own settings; a missing program fails loudly; the
// scratch folder goes whole.
#include "tests/support/door_launch.h"
#include "tests/support/process.h"
#include "tests/support/programs.h"
#include "tests/support/pty_caller.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

using test_support::Outcome;
using test_support::run;

TEST(Process, ArgumentsReachTheProgramAsTheyAreWithNoShellBetween) {
  const Outcome r = run({.argv = {"printf", "[%s]", "$HOME", "a b", "'q'", ";echo x", "*"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "[$HOME][a b]['q'][;echo x][*]");
}

TEST(Process, EnvironmentFolderAndInputAreTheProgramsOwn) {
  setenv("VELM_SUPPORT_GONE", "1", 1);
  const Outcome env = run({.argv = {"env"},
                           .cwd = "/",
                           .env = {{"VELM_SUPPORT_SET", "yes"}},
                           .unset = {"VELM_SUPPORT_GONE"}});
  EXPECT_NE(env.output.find("VELM_SUPPORT_SET=yes\n"), std::string::npos);
  EXPECT_EQ(env.output.find("VELM_SUPPORT_GONE"), std::string::npos);
  unsetenv("VELM_SUPPORT_GONE");
  EXPECT_EQ(run({.argv = {"pwd"}, .cwd = "/"}).output, "/\n");

  // More than a pipe holds, in and out at once, every byte value.
  std::string big;
  for (int i = 0; i < 300000; ++i)
    big += static_cast<char>(i % 256);
  EXPECT_EQ(run({.argv = {"cat"}, .input = big}).output, big);
  EXPECT_EQ(run({.argv = {"cat"}}).output, ""); // no input: /dev/null
}

TEST(Process, StandardErrorJoinedOrApartAndTheExitCode) {
  const std::vector<std::string> argv = {"ls", "/velm-support-missing"};
  const Outcome joined = run({.argv = argv});
  EXPECT_NE(joined.status, 0);
  EXPECT_NE(joined.output.find("velm-support-missing"), std::string::npos);
  const Outcome apart = run({.argv = argv, .join_stderr = false});
  EXPECT_EQ(apart.output, "");
  EXPECT_NE(apart.error.find("velm-support-missing"), std::string::npos);
  EXPECT_EQ(run({.argv = {"false"}}).status, 1);
  EXPECT_EQ(run({.argv = {"/velm-support-no-such-program"}}).status, -1);
}

TEST(Process, ThePastDeadlineKillsTheProgram) {
  const Outcome r = run({.argv = {"sleep", "30"}, .deadline = std::chrono::milliseconds(100)});
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.signal, SIGKILL);
  EXPECT_LT(r.seconds, 20);
}

// Reads what the pipe holds once every writer has gone.
std::string drain(int fd) {
  std::string got;
  char buffer[256];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    got.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return got;
}

TEST(Process, DescriptorsReachTheChildAtTheirNumbers) {
  // Two descriptors swapped between their own numbers, and a third given as standard
  // output: placing one must not overwrite the other before it is placed.
  int one[2], two[2], out[2];
  ASSERT_EQ(pipe2(one, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(two, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  const std::string a = std::to_string(two[1]), b = std::to_string(one[1]);
  const Outcome r =
      run({.argv = {"/bin/sh", "-c",
                    "echo one >&" + a + "; echo two >&" + b + "; echo out; echo err >&2"},
           .join_stderr = false,
           .pass = {{one[1], two[1]}, {two[1], one[1]}, {out[1], 1}}});
  close(one[1]);
  close(two[1]);
  close(out[1]);
  EXPECT_EQ(r.status, 0) << r.error;
  EXPECT_EQ(r.output, ""); // standard output went to the passed pipe
  EXPECT_EQ(r.error, "err\n");
  EXPECT_EQ(drain(one[0]), "one\n");
  EXPECT_EQ(drain(two[0]), "two\n");
  EXPECT_EQ(drain(out[0]), "out\n");
}

TEST(Process, ATerminalBecomesTheChildsControllingTerminalAndStandardFiles) {
  test_support::PtyCaller caller;
  ASSERT_TRUE(caller.ok());
  // /dev/tty opens only in a process with a controlling terminal.
  test_support::Process p = test_support::start(
      {.argv = {"/bin/sh", "-c", "exec 3</dev/tty && echo has-tty; echo err >&2"},
       .pass = {{1, 1}}, // the terminal takes the standard files' place
       .terminal = caller.slave_path()});
  ASSERT_GT(p.pid, 0);
  EXPECT_TRUE(caller.wait_for("has-tty")) << caller.seen();
  EXPECT_TRUE(caller.wait_for("err")) << caller.seen();
  EXPECT_EQ(test_support::finish(p).status, 0);
}

// The door's launch with a shell standing in for the door: it reports its environment,
// its folder and whether a descriptor 5 was handed down.
std::string launched(test_support::DoorLaunch d) {
  d.program = "/bin/sh";
  d.args = {"-c", "env; pwd; [ -e /proc/self/fd/5 ] && echo fd5-open"};
  d.comspec = "/bin/true";
  return run(test_support::door_command(d)).output;
}

TEST(DoorLaunch, TheDoorGetsItsLineAndNothingOfTheTestsOwnSettings) {
  test_support::ScratchDir dir("velm-launch");
  // Left in the test's environment: none of it may reach the door.
  for (const char *name : {"ZELDEBUG", "VELMORAN_COM1", "VELMORAN_LOCAL_KEYS",
                           "VELMORAN_SCREEN_DUMP", "VELMORAN_CHARSET", "VELMORAN_CONSOLE_DIR"})
    setenv(name, "from-the-test", 1);
  int sv[2];
  ASSERT_EQ(pipe2(sv, O_CLOEXEC), 0);
  using test_support::LineKind;
  struct Case {
    test_support::DoorLine line;
    const char *com1; // nullptr: not set
    bool fd5;
  } cases[] = {
      {{}, nullptr, false},
      {{.kind = LineKind::device, .device = "/dev/pts/77"}, "/dev/pts/77", false},
      {{.kind = LineKind::telnet, .socket = sv[1], .number = 5}, "telnet:5", true},
  };
  for (const Case &c : cases) {
    const std::string out = launched({.dir = dir.root, .line = c.line});
    EXPECT_EQ(out.find("from-the-test"), std::string::npos) << out;
    EXPECT_NE(out.find("COMSPEC=/bin/true\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n" + dir.root + "\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("VELMORAN_COM1=") != std::string::npos, c.com1 != nullptr) << out;
    if (c.com1) {
      EXPECT_NE(out.find("VELMORAN_COM1=" + std::string(c.com1) + "\n"), std::string::npos) << out;
    }
    EXPECT_EQ(out.find("fd5-open") != std::string::npos, c.fd5) << out;
  }
  // What the launch names is set; env goes over it and unset takes away.
  const std::string out = launched({.dir = dir.root,
                                    .keys = "k",
                                    .screen_dump = "s",
                                    .env = {{"ZELDEBUG", "ON"}, {"VELMORAN_LOCAL_KEYS", "k2"}},
                                    .unset = {"VELMORAN_SCREEN_DUMP"}});
  EXPECT_NE(out.find("ZELDEBUG=ON\n"), std::string::npos) << out;
  EXPECT_NE(out.find("VELMORAN_LOCAL_KEYS=k2\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("VELMORAN_SCREEN_DUMP"), std::string::npos) << out;
  for (const char *name : {"ZELDEBUG", "VELMORAN_COM1", "VELMORAN_LOCAL_KEYS",
                           "VELMORAN_SCREEN_DUMP", "VELMORAN_CHARSET", "VELMORAN_CONSOLE_DIR"})
    unsetenv(name);
  close(sv[0]);
  close(sv[1]);
}

TEST(DoorLaunch, AMissingProgramFailsNamingThePathLookedFor) {
  test_support::ScratchDir dir("velm-launch");
  dir.put("not-a-program", "#!/bin/sh\n"); // there, but not executable
  for (const std::string &path : {dir.path("none"), dir.path("not-a-program")}) {
    try {
      test_support::door_command({.comspec = "/bin/true", .program = path});
      ADD_FAILURE() << "no failure for " << path;
    } catch (const std::runtime_error &e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
  // A built program is checked the same way.
  EXPECT_THROW(test_support::built("no/such-program"), std::runtime_error);
}

TEST(ScratchDir, GoesWholeAndLeavesWhatItsLinksPointTo) {
  namespace fs = std::filesystem;
  test_support::ScratchDir outside("velm-support-outside");
  outside.put("kept", "k");
  std::string root;
  {
    test_support::ScratchDir s("velm-support");
    root = s.root;
    ASSERT_EQ(root.rfind("/tmp/velm-support-", 0), 0u) << root;
    s.put("deep/er/file", "x"); // folders made on the way
    EXPECT_EQ(s.get("deep/er/file"), "x");
    fs::permissions(s.path("deep/er/file"), fs::perms::owner_read);
    fs::create_directory_symlink(outside.root, s.path("link"));
  }
  EXPECT_FALSE(fs::exists(root));
  EXPECT_EQ(outside.get("kept"), "k");
}

} // namespace
