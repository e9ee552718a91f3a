// The renderer and key decoder inside a real terminal: a small program runs in tmux, and
// the pane must show the code page 437 box in colour and each decoded key.
#include "platform/screen/keys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

std::string run(const std::string &cmd) {
  std::string out;
  if (FILE *p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
      out.append(buf, n);
    pclose(p);
  }
  return out;
}

class Tmux : public ::testing::Test {
protected:
  void SetUp() override {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "tmux is missing";
    setenv("LC_ALL", "C.UTF-8", 1);
    tmux_ = "tmux -L velm_screen_" + std::to_string(getpid()) + " -f /dev/null ";
    ASSERT_EQ(std::system((tmux_ + "new-session -d -x 80 -y 25 " TERMINAL_CHECK_PROGRAM).c_str()),
              0);
    started_ = true;
  }
  void TearDown() override {
    if (started_)
      std::system((tmux_ + "kill-server 2>/dev/null").c_str());
  }
  std::string capture(const char *flags = "") {
    return run(tmux_ + "capture-pane -p " + flags + " 2>/dev/null");
  }
  // Waits (up to 10 s) until the pane shows the text; gives the last capture.
  std::string wait_for(const std::string &text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string screen;
    while (std::chrono::steady_clock::now() < deadline) {
      screen = capture();
      if (screen.find(text) != std::string::npos)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20)); // poll interval only
    }
    return screen;
  }
  void send(const std::string &keys) { std::system((tmux_ + "send-keys " + keys).c_str()); }

  std::string tmux_;
  bool started_ = false;
};

TEST_F(Tmux, BoxColoursAndDecodedKeysComeThrough) {
  const std::string screen = wait_for("READY");
  ASSERT_NE(screen.find("READY"), std::string::npos) << screen;
  EXPECT_NE(screen.find("╔═════╗\n║↑↓░♥ ║\n╚═════╝\n"), std::string::npos) << screen;

  // Bright yellow on blue: tmux reports it as 93 (or bold 33) with background 44.
  const std::string coloured = capture("-e");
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
