// Tests of the shared test support: the process runner takes its arguments as they are,
// feeds and collects every byte and keeps its deadline; the scratch folder goes whole.
#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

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
