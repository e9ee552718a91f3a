// End-to-end support for the sysop's side: the door started in a real terminal (tmux) on a
// board, the pane's rows read back, and text turned into tmux key names.
#pragma once

#include "tests/spine_board.h"
#include "tests/support/terminal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace sysop_tmux {

using namespace spine;

// A word quoted for the pane's shell.
inline std::string shq(const std::string &s) {
  return test_support::shell_quoted(s);
}

// Row n (from 1) of a screen's text; empty when the screen has fewer rows.
inline std::string row(const std::string &screen, int n) {
  std::size_t at = 0;
  for (int i = 1; i < n && at != std::string::npos; ++i) {
    at = screen.find('\n', at);
    if (at != std::string::npos)
      ++at;
  }
  if (at == std::string::npos)
    return {};
  return screen.substr(at, screen.find('\n', at) - at);
}

// tmux key names for a text typed at the sysop's keyboard.
inline std::string typed(const std::string &text) {
  std::string names;
  for (char c : text)
    names += (c == ' ' ? std::string("Space") : std::string(1, c)) + " ";
  return names;
}

// The door in a tmux pane as the terminal given by the parameter (xterm, screen).
class SysopTmux : public ::testing::TestWithParam<const char *> {
protected:
  // Skips without tmux; the door must be built. A derived SetUp goes on only when neither
  // skipped nor failed.
  void SetUp() override {
    if (!test_support::tmux_available())
      GTEST_SKIP() << "tmux is missing";
    ASSERT_TRUE(exists(door_program())) << door_program() << " is not built";
  }
  bool set_up_stopped() const { return IsSkipped() || HasFatalFailure(); }

  // Starts the door in the board's folder with the variables given; the pane's shell
  // stays after it ends and says its exit code and whether the terminal's modes are the
  // ones it had before.
  void start_door(const std::string &vars) {
    const test_support::Command door = test_support::door_command(
        {.args = {"VELMORAN.CNF", board.pcb}, .dir = board.dir, .env = {{"LC_ALL", "C.UTF-8"}}});
    const std::string command = "read go; s=$(stty -g); " + test_support::shell_line(door, vars) +
                                "; echo door-ended-$?; [ \"$(stty -g)\" = \"$s\" ] && echo "
                                "modes-same || echo modes-changed; read stay";
    ASSERT_TRUE(terminal.start({.command = command, .term = GetParam()}));
    terminal.keys("Enter");
  }
  std::string wait_for(const std::string &text) {
    return terminal.wait_for(text, std::chrono::seconds(20));
  }
  // Waits until row row_n of the pane shows the text; gives the screen.
  std::string wait_row(int row_n, const std::string &text) {
    std::string s;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
      s = terminal.screen();
      if (has(row(s, row_n), text))
        break;
    } while (std::chrono::steady_clock::now() < deadline);
    return s;
  }

  Board board;
  test_support::Terminal terminal;
};

} // namespace sysop_tmux
