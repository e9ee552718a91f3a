// Tests of running outside programs: the argument words, the child's standard files,
// exit codes with their termination type, start errors, and halt_program.
#include "runtime/outside.h"

#include "platform/screen/local_screen.h"
#include "runtime/call_values.h"
#include "runtime/runtime_reset.h"
#include "runtime/startup.h"
#include "tests/support/board.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using test_support::read_file;

// Runs small shell scripts in place of the command interpreter and checks what they receive, where
// their output goes and how their end is reported. The fixture enters a scratch directory, so
// files a script writes by relative name can be read back through dir. Each test points comspec at
// its script and then calls run_command; the last one ends a process through halt_program instead.
class Outside : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(chdir(dir.c_str()), 0);
    local_screen::init_model_only();
    // The reset precedes start-up, so that it cannot undo what runtime_init sets.
    runtime_reset::reset_all();
    const char *argv[] = {"velmoran", "VELMORAN.CNF", dir.c_str()};
    startup::runtime_init(3, argv);
  }
  // A stand-in interpreter: a script with the given body.
  void interpreter(const std::string &name, const std::string &body, mode_t mode = 0755) {
    std::string path = dir + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    // The mode decides whether the script can be started at all; 0644 makes a file that exists but
    // cannot be run.
    chmod(path.c_str(), mode);
  }
  test_support::ScratchDir scratch{"velm-outside"};
  // Initialised from scratch, so it must stay declared after it.
  std::string dir = scratch.root;
};

TEST_F(Outside, ArgumentWordsStandardFilesAndExitCode) {
  // The script looks under its own process number because inside $( ) standard output is the
  // substitution's pipe, not the one the script was given.
  interpreter("CMD.SH", "printf '[%s]' \"$@\" > args.txt\n"
                        "in=$(readlink /proc/$$/fd/0); out=$(readlink /proc/$$/fd/1)\n"
                        "echo \"$in\" > fd0.txt; echo \"$out\" > fd1.txt\n"
                        "exit 7\n");
  setenv("VELMORAN_DRIVE_C", dir.c_str(), 1);
  call_values::comspec = "C:\\cmd.sh"; // found in any letter case
  // The double blank yields no empty word, and >NUL arrives as an ordinary word, since no shell
  // reads the tail before the script does.
  outside::CommandResult r = outside::run_command("/C PKUNZIP -O  VELMORAN.DB A.0 WORK\\ >NUL");
  EXPECT_EQ(0, r.start_error);
  EXPECT_EQ(7, r.exit_code);
  EXPECT_FALSE(outside::succeeded(r));
  EXPECT_EQ("[/C][PKUNZIP][-O][VELMORAN.DB][A.0][WORK\\][>NUL]", read_file(dir + "/args.txt"));
  EXPECT_EQ("/dev/null\n", read_file(dir + "/fd0.txt"));
  EXPECT_EQ("pipe:", read_file(dir + "/fd1.txt").substr(0, 5)); // read onto the door's screen
}

// An ordinary job's output and error go through the console onto the door's screen, as
// DOS shows them; the sysop's shell gets the terminal, here none: /dev/null.
TEST_F(Outside, OutputReachesTheScreenAndOnlyTheShellGetsTheTerminal) {
  // Red with bold on is attribute 0x0C: colour 4 plus 8 for brightness.
  interpreter("talk.sh", "printf 'line one\\r\\n\\033[1;31mred\\033[0m\\r\\n'\n"
                         "echo oops >&2\n"
                         "out=$(readlink /proc/$$/fd/1); echo \"$out\" > fd1.txt\n");
  call_values::comspec = dir + "/talk.sh";
  local_screen::set_cursor(1, 3);
  EXPECT_TRUE(outside::succeeded(outside::run_command("/C X")));
  EXPECT_EQ("line one", local_screen::row_text(3).substr(0, 8));
  EXPECT_EQ("red", local_screen::row_text(4).substr(0, 3));
  EXPECT_EQ(0x0C, local_screen::attr_at(1, 4));
  EXPECT_EQ("oops", local_screen::row_text(5).substr(0, 4));

  // Cleared first, so that a blank row 1 afterwards shows that the second run drew nothing there.
  local_screen::blank_screen();
  EXPECT_TRUE(outside::succeeded(outside::run_command("", outside::Console::terminal)));
  EXPECT_EQ("/dev/null\n", read_file(dir + "/fd1.txt"));
  EXPECT_EQ(std::string(80, ' '), local_screen::row_text(1));
}

TEST_F(Outside, SuccessAndEndingBySignal) {
  interpreter("ok.sh", "exit 0\n");
  call_values::comspec = dir + "/ok.sh";
  EXPECT_TRUE(outside::succeeded(outside::run_command("/C VELMSZ.BAT")));

  interpreter("killed.sh", "kill -TERM $$\n");
  call_values::comspec = dir + "/killed.sh";
  outside::CommandResult r = outside::run_command("/C VELMSZ.BAT");
  EXPECT_EQ(0, r.start_error);
  // SIGTERM is 15, so the result is 1 * 256 + 15 = 271, while start_error stays 0 because the
  // script did start.
  EXPECT_EQ((outside::ended_by_signal << 8) | 15, r.exit_code);
  EXPECT_FALSE(outside::succeeded(r));
}

TEST_F(Outside, StartErrors) {
  struct Case {
    std::string comspec;
    int start_error;
  } cases[] = {
      {dir + "/missing", 2}, {dir + "/noexec.sh", 5}, {"Q:\\CMD.EXE", 3}, // an unmapped drive
  };
  interpreter("noexec.sh", "exit 0\n", 0644);
  // A mapping inherited from the environment would turn the expected error 3 into another result.
  unsetenv("VELMORAN_DRIVE_Q");
  for (const Case &c : cases) {
    call_values::comspec = c.comspec;
    outside::CommandResult r = outside::run_command("/C X");
    EXPECT_EQ(c.start_error, r.start_error) << c.comspec;
  }
}

TEST_F(Outside, HaltEndsAtOnceWithTheCode) {
  const std::string sys = test_support::pcboard_sys({});
  scratch.put("PCBOARD.SYS", sys);
  // The exit happens in a child process of the test, which lives on to compare PCBOARD.SYS with
  // what was put there.
  EXPECT_EXIT(outside::halt_program(3), ::testing::ExitedWithCode(3), "");
  EXPECT_EQ(sys, read_file(dir + "/PCBOARD.SYS"));
}

} // namespace
