// Test support: a real terminal for a test: a tmux server of the test's own with one
// pane running a command, keys sent to it, the pane read back, waits with a deadline.
#pragma once

#include <chrono>
#include <initializer_list>
#include <string>

namespace test_support {

bool tmux_available();

struct TerminalSetup {
  std::string command;   // run by tmux in the pane (tmux hands it to its shell)
  std::string term = {}; // TERM inside the pane; empty: tmux's own default
  int columns = 80, rows = 25;
};

class Terminal {
public:
  Terminal();
  ~Terminal(); // kills the session's server
  Terminal(const Terminal &) = delete;
  Terminal &operator=(const Terminal &) = delete;

  bool start(const TerminalSetup &setup);
  // Copies everything the pane's programs write to the terminal onto the end of the file.
  bool record_to(const std::string &path);
  // Sends tmux key names separated by blanks ("2 Enter", "F5", "M-x").
  void keys(const std::string &names);
  void resize(int columns, int rows);
  // The pane's text; with colours, with the escape sequences of its colours.
  std::string screen(bool colours = false);
  // Waits until the pane shows the text or the deadline passes; gives the last capture.
  std::string wait_for(const std::string &text,
                       std::chrono::milliseconds deadline = std::chrono::seconds(20));
  // The same for several texts at once: a full-screen program draws a window in pieces, so
  // one text on the pane does not mean the rest of the window is there yet.
  std::string wait_for_all(std::initializer_list<std::string> texts,
                           std::chrono::milliseconds deadline = std::chrono::seconds(20));
  void kill();
  bool started() const { return started_; }

private:
  std::string socket_;
  bool started_ = false;
};

} // namespace test_support
