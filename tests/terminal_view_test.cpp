// What the sysop's terminal shows, read from a real terminal (tmux): the screen during
// the door's timed waits, the last screen after the door ends, outside jobs, resizes.
#include "tests/spine_board.h"
#include "tests/support/terminal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using namespace spine;

std::size_t count_of(const std::string &text, const std::string &what) {
  std::size_t n = 0;
  for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
    ++n;
  return n;
}

// One terminal of the test's own with one pane. The pane runs the command once the test
// has started recording what the pane's programs write to it.
class TerminalView : public ::testing::Test {
protected:
  void SetUp() override {
    if (!test_support::tmux_available())
      GTEST_SKIP() << "tmux is missing";
    ASSERT_TRUE(exists(door_program())) << door_program() << " is not built";
  }

  // Starts the door in the board's folder with the arguments; the pane's shell stays after
  // it ends and shows its exit code as door-ended-N.
  void start(const std::string &args, const std::string &env = "") {
    const test_support::Command door =
        test_support::door_command({.dir = board.dir, .env = {{"LC_ALL", "C.UTF-8"}}});
    const std::string command = "read go; " + test_support::shell_line(door, env) + " " + args +
                                "; echo door-ended-$?; read stay";
    ASSERT_TRUE(terminal.start({.command = command}));
    ASSERT_TRUE(terminal.record_to(record()));
    keys("Enter");
  }
  std::string record() const { return board.dir + "/terminal.out"; }
  std::string written() const { return read_all(record()); }

  std::string screen() { return terminal.screen(); }
  // Waits (with a deadline) until the screen shows the text; gives the last capture.
  std::string wait_for(const std::string &text, int seconds = 20) {
    return terminal.wait_for(text, std::chrono::seconds(seconds));
  }
  void keys(const std::string &k) { terminal.keys(k); }
  void resize(int columns, int rows) { terminal.resize(columns, rows); }

  Board board;
  test_support::Terminal terminal;
};

TEST_F(TerminalView, NobodyLoggedInIsDrawnDuringTheWaitAndStaysAfterTheEnd) {
  Caller c;
  c.record = -1;
  board.write_all_files(c);
  start("VELMORAN.CNF " + test_support::shell_quoted(board.pcb));
  // The door waits 2 seconds after the message: it must be on the terminal while the
  // door still runs, not only in the door's own screen.
  const std::string message = "User not logged in or Invalid PCBOARD.SYS!";
  std::string s;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    s = screen();
    if (has(s, message) || has(s, "door-ended"))
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(has(s, message)) << s;
  EXPECT_FALSE(has(s, "door-ended")) << "only drawn after the door ended:\n" << s;

  s = wait_for("door-ended-0");
  ASSERT_TRUE(has(s, "door-ended-0")) << s;
  const auto at = s.find(message);
  ASSERT_NE(at, std::string::npos) << "the last screen vanished:\n" << s;
  EXPECT_LT(at, s.find("door-ended-0")) << s;
}

TEST_F(TerminalView, TheUsageTextStaysReadableAfterTheFatalWait) {
  board.write_config(0, 0);
  start("");
  ASSERT_TRUE(has(wait_for("(15 second delay)"), "Usage:   PROGRAM CONFIG_FILE")) << screen();
  keys("Enter");
  const std::string s = wait_for("door-ended-99");
  ASSERT_TRUE(has(s, "door-ended-99")) << s;
  // Rows as the door left them, the shell's next line below the last of them.
  const auto usage = s.find("Usage:   PROGRAM CONFIG_FILE SYSTEM_DIR [LOCAL]");
  const auto example = s.find("Example: zelbrim zelbrim.cnf c:\\pcb2 LOCAL");
  const auto delay = s.find("(15 second delay) Press (Enter):");
  ASSERT_NE(usage, std::string::npos) << s;
  EXPECT_LT(usage, example) << s;
  EXPECT_LT(example, delay) << s;
  EXPECT_LT(delay, s.find("door-ended-99")) << s;
}

// PKUNZIP and the rest send their output to the door's screen: the door keeps the
// terminal for the whole call and enters its alternate screen once.
TEST_F(TerminalView, OutsideJobsLeaveTheDoorsScreenUp) {
  board.write_all_files(Caller{}, 0, -5);
  start("VELMORAN.CNF " + test_support::shell_quoted(board.pcb));
  ASSERT_TRUE(has(wait_for("Press (Enter) to continue"), "Press (Enter) to continue")) << screen();
  keys("Enter");
  std::string s = wait_for("Select a number (Q=Exit):");
  ASSERT_TRUE(has(s, "1 ACME MOTORS")) << s; // the list PKUNZIP took from VELMORAN.DB
  keys("Q Enter");
  ASSERT_TRUE(has(wait_for("door-ended-0"), "door-ended-0")) << screen();
  EXPECT_EQ(1u, count_of(written(), "\x1b[?1049h")) << "the screen was left around a job";
}

// The sysop's shell (F5) is the one outside program that gets the terminal itself.
TEST_F(TerminalView, TheSysopsShellGetsTheTerminalAndTheScreenComesBack) {
  board.write_all_files(Caller{});
  write_all(board.dir + "/shell.sh", "#!/bin/sh\necho in-the-sysop-shell; read line; exit 0\n");
  chmod((board.dir + "/shell.sh").c_str(), 0755);
  start("VELMORAN.CNF " + test_support::shell_quoted(board.pcb),
        "SHELL=" + test_support::shell_quoted(board.dir + "/shell.sh"));
  ASSERT_TRUE(has(wait_for("Press (Enter) to continue"), "Press (Enter) to continue")) << screen();
  keys("F5");
  std::string s = wait_for("in-the-sysop-shell");
  ASSERT_TRUE(has(s, "in-the-sysop-shell")) << s;
  // The shell starts below the door's last screen: its notice is there to read.
  EXPECT_TRUE(has(s, "Type EXIT to return to")) << s;
  keys("Enter");
  s = wait_for("I'm back.  Thanks for waiting!");
  EXPECT_TRUE(has(s, "I'm back.  Thanks for waiting!")) << s;
  EXPECT_FALSE(has(s, "in-the-sysop-shell")) << "the door's screen was not repainted:\n" << s;
}

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(text.substr(at, nl - at));
  return lines;
}

// The row of the screen that holds the text, or -1.
int row_of(const std::vector<std::string> &lines, const std::string &text) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (has(lines[i], text))
      return int(i);
  return -1;
}

// A smaller terminal shows the top left and says so on its last row; a larger one shows
// the whole screen at its top left and nothing else.
TEST_F(TerminalView, AResizedTerminalIsRedrawn) {
  board.write_all_files(Caller{});
  std::string welcome;
  for (int n = 1; n <= 12; ++n)
    welcome += "Welcome line " + std::to_string(n) + std::string(50, '.') + "|end\r\n";
  write_all(board.dir + "/WELCOME", welcome);
  start("VELMORAN.CNF " + test_support::shell_quoted(board.pcb));
  const std::string prompt = "Press (Enter) to continue";
  // The screen is drawn in pieces: the prompt can be there before the status rows.
  std::vector<std::string> before =
      lines_of(terminal.wait_for_all({prompt, "(Local) JANE DOE"}, std::chrono::seconds(20)));
  const int prompt_row = row_of(before, prompt);
  const int status_row = row_of(before, "(Local) JANE DOE");
  ASSERT_GE(prompt_row, 0);
  ASSERT_GE(row_of(before, "Welcome line 12"), 0);
  ASSERT_EQ(23, status_row) << "the status rows are rows 24 and 25";

  // The notice is whole in the width it has: a shorter wording on a narrower terminal,
  // the shortest one cut on the narrowest.
  const struct {
    int columns, rows;
    std::string notice;
  } narrow[] = {
      {30, 10, " 30x10 < 80x25"},
      {45, 12, " Terminal 45x12 < 80x25: top left shown"},
      {8, 4, " too sma"},
  };
  for (const auto &n : narrow) {
    resize(n.columns, n.rows);
    const std::vector<std::string> rows = lines_of(wait_for(n.notice));
    ASSERT_EQ(std::size_t(n.rows), rows.size()) << n.columns;
    EXPECT_EQ(n.notice, rows.back()) << n.columns;
  }
  resize(60, 20);
  const std::string notice = " Terminal 60x20 is smaller than 80x25: top left shown";
  std::vector<std::string> small = lines_of(wait_for(notice));
  ASSERT_EQ(20u, small.size());
  EXPECT_EQ(notice, small[19]);
  for (int r = 0; r < 19; ++r) {
    std::string fits = before[std::size_t(r)].substr(0, 60);
    while (!fits.empty() && fits.back() == ' ')
      fits.pop_back();
    EXPECT_EQ(fits, small[std::size_t(r)]) << "row " << r + 1;
  }
  EXPECT_EQ(-1, row_of(small, "(Local) JANE DOE")); // row 24 does not fit

  resize(100, 30);
  std::string s;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The repaint is whole once the notice is gone and the prompt and status rows are back.
  auto repainted = [&](const std::string &text) {
    const std::vector<std::string> rows = lines_of(text);
    return !has(text, "smaller than") && row_of(rows, prompt) == prompt_row &&
           row_of(rows, "(Local) JANE DOE") == status_row;
  };
  do
    s = screen();
  while (!repainted(s) && std::chrono::steady_clock::now() < deadline);
  std::vector<std::string> large = lines_of(s);
  ASSERT_EQ(30u, large.size()) << s;
  EXPECT_FALSE(has(s, "smaller than")) << s;
  EXPECT_EQ(prompt_row, row_of(large, prompt)) << s;
  EXPECT_EQ(status_row, row_of(large, "(Local) JANE DOE")) << s;
  for (int r = 0; r < 30; ++r) {
    const std::string &line = large[std::size_t(r)];
    if (r < 25)
      EXPECT_EQ(before[std::size_t(r)], line) << "row " << r + 1;
    else
      EXPECT_EQ("", line) << "row " << r + 1;
  }
}

// velmedit needs its screen: on a terminal that cannot address the cursor it says so at
// once and ends with its code for it, instead of a blank screen that ignores every key.
TEST(VelmeditTerminalType, ATerminalWithoutCursorAddressingIsRefused) {
  if (!test_support::tmux_available())
    GTEST_SKIP() << "tmux is missing";
  const std::string editor = std::string(VELMORAN_BUILD_DIR) + "/editor/velmedit";
  ASSERT_TRUE(exists(editor)) << editor << " is not built";
  for (const std::string term : {"dumb", "no-such-terminal"}) {
    SCOPED_TRACE(term);
    test_support::Terminal pane;
    ASSERT_TRUE(pane.start(
        {.command = "env TERM=" + term + " " + editor + "; echo editor-ended-$?; read stay",
         .columns = 200}));
    const std::string s = pane.wait_for("editor-ended-");
    EXPECT_TRUE(has(s, "velmedit: the terminal (TERM=" + term +
                           ") cannot address the cursor; velmedit needs a full-screen terminal"))
        << s;
    EXPECT_TRUE(has(s, "editor-ended-100")) << s;
  }
}

} // namespace
