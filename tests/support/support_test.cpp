// Tests of the shared test support: the process runner takes its arguments as they are,
// feeds and collects every byte and keeps its deadline; the scratch folder goes whole.
#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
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
