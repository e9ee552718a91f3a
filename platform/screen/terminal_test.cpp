// The renderer and key decoder inside a real terminal: a small program runs in tmux, and
// the pane must show the code page 437 box in colour and each decoded key.
#include "tests/support/terminal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class Tmux : public ::testing::Test {
protected:
  void SetUp() override {
    if (!test_support::tmux_available())
      GTEST_SKIP() << "tmux is missing";
    setenv("LC_ALL", "C.UTF-8", 1);
    ASSERT_TRUE(terminal.start({.command = TERMINAL_CHECK_PROGRAM}));
  }
  std::string capture(bool colours = false) { return terminal.screen(colours); }
  // Waits (up to 10 s) until the pane shows the text; gives the last capture.
  std::string wait_for(const std::string &text) {
    return terminal.wait_for(text, std::chrono::seconds(10));
  }
  void send(const std::string &keys) { terminal.keys(keys); }

  test_support::Terminal terminal;
};

TEST_F(Tmux, BoxColoursAndDecodedKeysComeThrough) {
  const std::string screen = wait_for("READY");
  ASSERT_NE(screen.find("READY"), std::string::npos) << screen;
  EXPECT_NE(screen.find("╔═════╗\n║↑↓░♥ ║\n╚═════╝\n"), std::string::npos) << screen;

  // Bright yellow on blue: tmux reports it as 93 (or bold 33) with background 44.
  const std::string coloured = capture(true);
  const auto box = coloured.find("╔");
  ASSERT_NE(box, std::string::npos);
  const std::string before = coloured.substr(0, box);
  EXPECT_NE(before.find("44"), std::string::npos) << before;
  EXPECT_TRUE(before.find("93") != std::string::npos || before.find("33") != std::string::npos)
      << before;

  // Keys as tmux sends them, whatever TERM says: F5, Home, Shift-F1, Alt-x, then a lone ESC.
  send("F5");
  EXPECT_NE(wait_for("KEY 1 0 63").find("KEY 1 0 63"), std::string::npos);
  send("Home");
  EXPECT_NE(wait_for("KEY 2 0 71").find("KEY 2 0 71"), std::string::npos);
  send("S-F1");
  EXPECT_NE(wait_for("KEY 3 0 84").find("KEY 3 0 84"), std::string::npos);
  send("M-x");
  EXPECT_NE(wait_for("KEY 4 0 45").find("KEY 4 0 45"), std::string::npos);
  send("Escape");
  EXPECT_NE(wait_for("KEY 5 27 0").find("KEY 5 27 0"), std::string::npos);
  send("PgDn");
  EXPECT_NE(wait_for("KEY 6 0 81").find("KEY 6 0 81"), std::string::npos);
  send("q");
}

} // namespace
