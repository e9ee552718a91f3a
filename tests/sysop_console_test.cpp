// The sysop's keys pressed on a running door inside a real terminal (tmux), as xterm and
// as screen: the status rows they draw, chat, input from a file,
// the log-off, and the sysop's terminal modes as they were once the door has ended.
#include "tests/sysop_tmux.h"

#include <sys/stat.h>

namespace {

using namespace sysop_tmux;

class SysopConsole : public SysopTmux {
protected:
  void SetUp() override {
    SysopTmux::SetUp();
    if (set_up_stopped())
      return;
    // A board with five conferences; the caller has joined 0 and 2 and has a password.
    board.write_all_files(Caller{}, 0, -5);
    board.write_dat({{108, "5"}});
    std::string users = read_all(board.pcb + "/USERS");
    users.replace(400 + 49, 12, padded("SECRETPW", 12));
    users[400 + 193] = char(0x05);
    write_all(board.pcb + "/USERS", users);
  }

  void start(const std::string &env = "") { start_door("SHELL=/bin/sh " + env); }
  // Presses the keys, then waits until row 24 or 25 shows the text; gives the screen.
  std::string press_until(const std::string &keys, int row_n, const std::string &text) {
    terminal.keys(keys);
    return wait_row(row_n, text);
  }
  // Presses the keys, then waits until the sysop flag (column 73 of row 24) is the one
  // given (the row's other texts hold the same letters); gives the screen.
  std::string press_until_flag(const std::string &keys, char flag) {
    terminal.keys(keys);
    std::string s;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do
      s = terminal.screen();
    while (sysop_flag(s) != flag && std::chrono::steady_clock::now() < deadline);
    return s;
  }
  // Column 73 of row 24 holds the sysop flag.
  char sysop_flag(const std::string &s) {
    const std::string r = row(s, 24);
    return r.size() >= 73 ? r[72] : '?';
  }
  std::string sys_record() { return read_all(board.pcb + "/PCBOARD.SYS"); }
};

TEST_P(SysopConsole, KeysOnTheStatusRowsChatAndInputFile) {
  write_all(board.dir + "/ANSWERS", "Q\r\n");
  start();
  // The status rows may be drawn after the prompt: wait for them too.
  std::string s =
      terminal.wait_for_all({"Press (Enter) to continue", "(Home)=Help"}, std::chrono::seconds(20));
  ASSERT_TRUE(has(row(s, 24), "JANE DOE")) << s;
  ASSERT_TRUE(has(row(s, 25), "(Home)=Help")) << s;

  // Alt-N twice leaves the flag blank; Alt-X then Alt-N leaves N.
  s = press_until_flag("M-n", 'N');
  EXPECT_EQ(sysop_flag(s), 'N') << s;
  s = press_until_flag("M-n", ' ');
  EXPECT_EQ(sysop_flag(s), ' ') << s;
  s = press_until_flag("M-x", 'X');
  EXPECT_EQ(sysop_flag(s), 'X') << s;
  s = press_until_flag("M-n", 'N');
  EXPECT_EQ(sysop_flag(s), 'N') << s;

  s = press_until("Home", 24, "Alt-  N=Next");
  EXPECT_TRUE(has(row(s, 25), "F10=Chat")) << s;
  s = press_until("F1", 24, "JANE DOE"); // a key without an action: kind 0
  EXPECT_TRUE(has(row(s, 25), "(Home)=Help")) << s;
  s = press_until("PPage", 24, "(M123456789");
  EXPECT_EQ(row(s, 25), "  MBase Areas: X X") << s; // the pane drops trailing blanks
  s = press_until("NPage", 24, "P/W: ************");
  EXPECT_FALSE(has(s, "SECRETPW")) << s;
  terminal.keys("Up"); // five more minutes, seen in PCBOARD.SYS at the end

  // Shift-F3 with an empty macro types only CR: the door goes on.
  terminal.keys("S-F3");
  s = wait_for("Select a number (Q=Exit):");
  ASSERT_TRUE(has(s, "Select a number (Q=Exit):")) << s;

  // F10: the sysop chats until ESC, then the prompt is asked again.
  terminal.keys("F10");
  ASSERT_TRUE(has(wait_for("Press (ESC) to exit chat mode."), "Sysop CHAT active")) << s;
  terminal.keys("h e l l o Escape");
  s = wait_for("Sysop CHAT ended at");
  ASSERT_TRUE(has(s, "hello")) << s;
  // The stuffed CR ended the interrupted answer: the door says so and asks again.
  ASSERT_TRUE(has(wait_for("0 is an invalid selection"), "Press (Enter) to continue")) << s;
  terminal.keys("Enter");
  const auto menus = [](const std::string &t) {
    std::size_t n = 0;
    for (auto p = t.find("Select a number"); p != std::string::npos;
         p = t.find("Select a number", p + 1))
      ++n;
    return n;
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (menus(s = terminal.screen()) < 2 && std::chrono::steady_clock::now() < until) {
  }
  ASSERT_EQ(menus(s), 2u) << s;

  // Alt-I: the file's line answers the door's prompt; Q ends the door.
  terminal.keys("M-i");
  ASSERT_TRUE(has(wait_for("Input from what file:"), "Input from what file:")) << s;
  std::string typed;
  for (char c : board.dir + "/ANSWERS")
    typed += std::string(1, c) + " ";
  terminal.keys(typed + "Enter");
  s = wait_for("modes-");
  EXPECT_TRUE(has(s, "door-ended-0")) << s;
  EXPECT_TRUE(has(s, "modes-same")) << s;

  const std::string sys = sys_record();
  ASSERT_GE(sys.size(), 111u);
  EXPECT_EQ(sys[8], 'N');
  const int left = std::uint8_t(sys[109]) | std::uint8_t(sys[110]) << 8;
  EXPECT_GE(left, 64); // 60 allowed, 5 more
}

TEST_P(SysopConsole, F8EndsTheCallAndTheMessageStaysReadable) {
  start();
  ASSERT_TRUE(has(wait_for("Press (Enter) to continue"), "Press (Enter) to continue"));
  terminal.keys("F8");
  const std::string s = wait_for("modes-");
  EXPECT_TRUE(has(s, "Automatic Disconnect Completed!")) << s;
  EXPECT_LT(s.find("Automatic Disconnect Completed!"), s.find("door-ended-")) << s;
  EXPECT_TRUE(has(s, "modes-same")) << s;
}

INSTANTIATE_TEST_SUITE_P(Terminals, SysopConsole, ::testing::Values("xterm", "screen"),
                         [](const auto &info) { return std::string(info.param); });

} // namespace
