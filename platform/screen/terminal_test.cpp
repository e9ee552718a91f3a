// The renderer and key decoder inside a real terminal: a small program runs in tmux, and
// the pane must show the code page 437 box in colour and each decoded key.
#include "platform/screen/keys.h"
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
  // The check program shows each as "KEY count character scan".
  auto shows = [&](int count, int ch, int scan) {
    const std::string line =
        "KEY " + std::to_string(count) + " " + std::to_string(ch) + " " + std::to_string(scan);
    EXPECT_NE(wait_for(line).find(line), std::string::npos);
  };
  using namespace keys::scan;
  send("F5");
  shows(1, 0, f5);
  send("Home");
  shows(2, 0, home);
  send("S-F1");
  shows(3, 0, shift_f1);
  send("M-x");
  shows(4, 0, alt_x);
  send("Escape");
  shows(5, 27, 0);
  send("PgDn");
  shows(6, 0, page_down);
  send("q");
}

} // namespace
