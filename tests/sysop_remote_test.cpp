// The sysop's keys on a door in a real terminal (tmux) while a remote caller is on a pty:
// chat seen on both screens, the sysop's shell with the real bash left by EXIT, and the
// keys of the sysop's terminal reaching the door as xterm and as screen.
#include "tests/sysop_tmux.h"

#include <vector>

namespace {

using namespace sysop_tmux;

class SysopRemote : public SysopTmux {
protected:
  void SetUp() override {
    SysopTmux::SetUp();
    if (set_up_stopped())
      return;
    ASSERT_TRUE(caller.ok());
    Caller c;
    c.connect = "9600";
    board.write_all_files(c, 0, -5);
  }

  // The door in the board's folder on the pty's line.
  void start(const std::string &env = "SHELL=/bin/sh") {
    start_door("VELMORAN_COM1=" + shq(caller.slave_path()) + " " + env);
  }
  // The caller answers the first prompt; both screens show the manufacturer list.
  void to_the_list() {
    ASSERT_TRUE(caller.next("Press (Enter)")) << caller.seen();
    caller.type("\r");
    ASSERT_TRUE(caller.next("Select a number")) << caller.seen();
    ASSERT_TRUE(has(wait_for("Select a number (Q=Exit):"), "1 ACME MOTORS")) << terminal.screen();
  }
  // The CR that chat and the shell leave behind answers the interrupted prompt; the caller
  // still has the door and is asked again.
  void back_at_the_list() {
    ASSERT_TRUE(caller.next("0 is an invalid selection")) << caller.seen();
    ASSERT_TRUE(caller.next("Press (Enter)")) << caller.seen();
    caller.type("\r");
    ASSERT_TRUE(caller.next("Select a number")) << caller.seen();
  }
  // Q ends the call from the caller's side; the door ends well and leaves the modes.
  void caller_quits() {
    caller.type("Q\r");
    const std::string s = wait_for("modes-");
    EXPECT_TRUE(has(s, "door-ended-0")) << s;
    EXPECT_TRUE(has(s, "modes-same")) << s;
  }

  test_support::PtyCaller caller;
};

// F10: what either side types shows on both screens; the caller's ESC is a character of
// chat, the sysop's ESC ends it, and the call goes on.
TEST_P(SysopRemote, ChatShowsBothSidesOnBothScreens) {
  start();
  to_the_list();
  terminal.keys("F10");
  ASSERT_TRUE(has(wait_for("Press (ESC) to exit chat mode."), "Sysop CHAT active"))
      << terminal.screen();
  ASSERT_TRUE(caller.next("Sysop CHAT active")) << caller.seen();

  terminal.keys(typed("hi from the sysop"));
  EXPECT_TRUE(caller.next("hi from the sysop")) << caller.seen();
  caller.type("hello from the caller");
  EXPECT_TRUE(has(wait_for("hello from the caller"), "hello from the caller")) << terminal.screen();

  // The caller's ESC does not end chat: what the caller types next still arrives.
  caller.type("\x1b");
  caller.type(" still here");
  std::string s = wait_for("still here");
  EXPECT_TRUE(has(s, "still here")) << s;
  EXPECT_FALSE(has(s, "Sysop CHAT ended")) << s;
  terminal.keys(typed(" ok"));
  EXPECT_TRUE(caller.next(" ok")) << caller.seen();

  terminal.keys("Escape");
  s = wait_for("Sysop CHAT ended at");
  ASSERT_TRUE(has(s, "Sysop CHAT ended at")) << s;
  EXPECT_TRUE(caller.next("Sysop CHAT ended at")) << caller.seen();
  back_at_the_list();
  caller_quits();
}

// F5 with the real bash as the sysop's shell: the notice is there to read, EXIT in upper
// case returns, the caller is told both ways, and the door's keys and screen are back.
TEST_P(SysopRemote, F5ThenExitInUpperCaseWithBash) {
  start("SHELL=/bin/bash");
  to_the_list();
  terminal.keys("F5");
  std::string s = wait_for("Type EXIT to return to");
  ASSERT_TRUE(has(s, "Type EXIT to return to")) << s;
  EXPECT_TRUE(caller.next("has exited to DOS.  Please wait...")) << caller.seen();
  terminal.keys(typed("echo in-bash-$BASH_VERSINFO") + "Enter");
  s = wait_for("in-bash-5");
  ASSERT_TRUE(has(s, "in-bash-5")) << "not the real bash:\n" << s;

  terminal.keys(typed("EXIT") + "Enter");
  s = wait_for("I'm back.  Thanks for waiting!");
  ASSERT_TRUE(has(s, "I'm back.  Thanks for waiting!")) << s;
  EXPECT_FALSE(has(s, "in-bash-5")) << "the door's screen was not repainted:\n" << s;
  EXPECT_TRUE(caller.next("I'm back.  Thanks for waiting!")) << caller.seen();
  back_at_the_list();

  // The terminal is the door's again: a key is decoded at once and draws its status row.
  terminal.keys("Home");
  s = wait_row(24, "Alt-  N=Next");
  EXPECT_TRUE(has(row(s, 24), "Alt-  N=Next")) << s;
  terminal.keys("End");
  s = wait_row(24, "JANE DOE");
  EXPECT_TRUE(has(row(s, 24), "JANE DOE")) << s;
  caller_quits();
}

// Every key tmux sends reaches the door as its PC key: the ones with an action draw their
// status row, the ones without draw the caller's row again (kind 0), each after Home.
TEST_P(SysopRemote, KeysFromTheTerminalReachTheDoor) {
  start();
  ASSERT_TRUE(caller.next("Press (Enter)")) << caller.seen();
  ASSERT_TRUE(has(wait_row(24, "JANE DOE"), "JANE DOE")) << terminal.screen();
  struct Press {
    const char *key;
    int row;
    const char *shows;
  };
  const Press presses[] = {
      {"PPage", 25, "MBase Areas:"}, {"NPage", 24, "P/W: "},  {"F1", 24, "JANE DOE"},
      {"F2", 24, "JANE DOE"},        {"F6", 24, "JANE DOE"},  {"F11", 24, "JANE DOE"},
      {"F12", 24, "JANE DOE"},       {"End", 24, "JANE DOE"}, {"Left", 24, "JANE DOE"},
      {"Right", 24, "JANE DOE"},     {"IC", 24, "JANE DOE"},  {"DC", 24, "JANE DOE"},
      {"M-q", 24, "JANE DOE"},       {"M-z", 24, "JANE DOE"},
  };
  for (const Press &p : presses) {
    terminal.keys("Home");
    std::string s = wait_row(24, "Alt-  N=Next");
    ASSERT_TRUE(has(row(s, 24), "Alt-  N=Next")) << p.key << "\n" << s;
    terminal.keys(p.key);
    s = wait_row(p.row, p.shows);
    EXPECT_TRUE(has(row(s, p.row), p.shows)) << p.key << " did not reach the door\n" << s;
  }
  // Alt letters with an action: the sysop flag in column 73 of row 24.
  const auto flag = [&](char want) {
    char got = '?';
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
      const std::string r = row(terminal.screen(), 24);
      got = r.size() >= 73 ? r[72] : '?';
    } while (got != want && std::chrono::steady_clock::now() < deadline);
    return got;
  };
  terminal.keys("M-x");
  EXPECT_EQ(flag('X'), 'X') << terminal.screen();
  terminal.keys("M-n");
  EXPECT_EQ(flag('N'), 'N') << terminal.screen();
  // Shift-F1 types its (empty) macro's CR: the caller's prompt is answered.
  terminal.keys("S-F1");
  ASSERT_TRUE(caller.next("Select a number")) << caller.seen();
  caller_quits();
}

INSTANTIATE_TEST_SUITE_P(Terminals, SysopRemote, ::testing::Values("xterm", "screen"),
                         [](const auto &info) { return std::string(info.param); });

} // namespace
