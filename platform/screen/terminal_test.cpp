// The renderer and key decoder inside a real terminal: a small program runs in tmux, and
// the pane must show the code page 437 box in colour and each decoded key.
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
