// Test support: each Terminal runs a tmux server of its own, without the user's settings;
// every tmux call has a deadline, and waits read the pane again until theirs passes.
#include "tests/support/terminal.h"

#include "tests/support/process.h"

#include <atomic>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace test_support {

namespace {

// Arguments go to tmux one by one, with no shell between. Standard error is kept out of the
// output, so a capture holds only what the pane shows.
Outcome tmux(const std::string &socket, std::vector<std::string> args) {
  std::vector<std::string> argv = {"tmux", "-L", socket, "-f", "/dev/null"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run({.argv = argv, .join_stderr = false, .deadline = std::chrono::seconds(20)});
}

} // namespace

bool tmux_available() {
  return run({.argv = {"tmux", "-V"}}).status == 0;
}

Terminal::Terminal() {
  // The process id keeps test programs running side by side apart, the counter the terminals
  // within one: process 4321 gets velm-4321-0, then velm-4321-1. It is atomic so that terminals
  // can be made on several threads.
  static std::atomic<int> made{0};
  socket_ = "velm-" + std::to_string(getpid()) + "-" + std::to_string(made++);
}

Terminal::~Terminal() {
  kill();
}

bool Terminal::start(const TerminalSetup &setup) {
  // One tmux call carries several commands, parted by ";" arguments. The terminal type has to be
  // set before new-session, since a pane gets its TERM when it is created.
  std::vector<std::string> args = {"start-server", ";"};
  if (!setup.term.empty())
    args.insert(args.end(), {"set-option", "-g", "default-terminal", setup.term, ";"});
  args.insert(args.end(), {"new-session", "-d", "-x", std::to_string(setup.columns), "-y",
                           std::to_string(setup.rows), "-s", "door", setup.command});
  started_ = true; // whatever came of it, the server is ours to kill
  return tmux(socket_, args).status == 0;
}

bool Terminal::record_to(const std::string &path) {
  // tmux gives this command to a shell, hence the quoted path.
  return tmux(socket_, {"pipe-pane", "-t", "door", "-o", "cat >> " + shell_quoted(path)}).status ==
         0;
}

void Terminal::keys(const std::string &names) {
  std::vector<std::string> args = {"send-keys", "-t", "door"};
  // "2 Enter" becomes two arguments, so a blank to be typed has to be named Space.
  std::istringstream words(names);
  for (std::string w; words >> w;)
    args.push_back(w);
  tmux(socket_, args);
}

void Terminal::resize(int columns, int rows) {
  tmux(socket_,
       {"resize-window", "-t", "door", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

std::string Terminal::screen(bool colours) {
  std::vector<std::string> args = {"capture-pane", "-p", "-t", "door"};
  if (colours)
    args.push_back("-e");
  return tmux(socket_, args).output;
}

std::string Terminal::wait_for(const std::string &text, std::chrono::milliseconds deadline) {
  return wait_for_all({text}, deadline);
}

// All the texts must stand in the same capture. A passed deadline also returns the last capture,
// so the caller has to check it for the texts.
std::string Terminal::wait_for_all(std::initializer_list<std::string> texts,
                                   std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  std::string s;
  for (;;) {
    s = screen();
    bool all = true;
    for (const std::string &text : texts)
      all = all && s.find(text) != std::string::npos;
    if (all || std::chrono::steady_clock::now() >= end)
      return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the poll interval only
  }
}

void Terminal::kill() {
  if (started_)
    tmux(socket_, {"kill-server"});
  started_ = false;
}

} // namespace test_support
