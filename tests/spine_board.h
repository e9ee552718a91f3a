// The real velmoran run on the shared fixture board: the door's run with its local keys
// (a file, or a FIFO fed as the screen shows texts), its screen dump and caller log.
#pragma once

#include "tests/support/board.h"
#include "tests/support/door_launch.h"
#include "tests/support/process.h"
#include "tests/support/programs.h"
#include "tests/support/pty_caller.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace spine {

using test_support::account_record;
using test_support::Board;
using test_support::Caller;
using test_support::exists;
using test_support::le16;
using test_support::padded;
using test_support::PcbUser;
inline std::string read_all(const std::string &path) {
  return test_support::read_file(path);
}
inline void write_all(const std::string &path, const std::string &bytes) {
  test_support::write_file(path, bytes);
}

// The interpreter COMSPEC names: the built velmcmd (a missing one fails the test).
inline std::string interpreter() {
  return test_support::built_interpreter();
}
// The built velmoran's path (launching it checks that it is there).
inline std::string door_program() {
  return test_support::program_path("door/velmoran");
}

struct DoorRun {
  int exit_code = -1; // -1: ended by a signal or killed at the deadline
  bool timed_out = false;
  std::string screen; // the local screen as the door left it
  double seconds = 0;
};

struct Options {
  std::vector<std::string> args = {};
  std::string keys = {};                       // the local keys there from the start
  std::map<std::string, std::string> env = {}; // added; a value "\x01" unsets the variable
  // Keys typed once the screen shows a text (through a FIFO, in this order).
  std::vector<std::pair<std::string, std::string>> answers = {};
  int deadline_s = 60;
  // Called once the door runs (with a FIFO for keys): gets the door's pid and the
  // FIFO's descriptor for writing.
  std::function<void(pid_t, int)> during = {};
};

// Waits until the screen dump shows the text (or the deadline passes).
inline bool wait_for_screen(const Board &b, std::string_view text, int deadline_s = 30) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(deadline_s);
  std::string dump = b.dir + "/screen.txt";
  while (std::chrono::steady_clock::now() < deadline) {
    if (read_all(dump).find(text) != std::string::npos)
      return true;
    poll(nullptr, 0, 20); // the door writes its screen on every redraw
  }
  return false;
}

// Opens the key FIFO for writing once the door has opened it for reading.
inline int open_fifo_writer(const std::string &path, int deadline_s) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(deadline_s);
  while (std::chrono::steady_clock::now() < deadline) {
    int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
      return fd;
    poll(nullptr, 0, 10); // no reader yet
  }
  return -1;
}

// Runs velmoran in the board's directory with standard input and output away from any
// terminal, and waits for it to end (killing it at the deadline).
inline DoorRun run_door(const Board &b, const Options &o) {
  DoorRun run;
  std::string keys = b.dir + "/keys";
  std::string dump = b.dir + "/screen.txt";
  unlink(keys.c_str());
  unlink(dump.c_str());
  const bool fifo = !o.answers.empty() || bool(o.during);
  if (fifo)
    mkfifo(keys.c_str(), 0600);
  else
    write_all(keys, o.keys);

  // A remote caller's line: a pty whose far end takes whatever the door sends.
  test_support::PtyCaller line;
  test_support::DoorLaunch launch{
      .args = o.args,
      .dir = b.dir,
      .line = {.kind = test_support::LineKind::device, .device = line.slave_path()},
      .keys = keys,
      .screen_dump = dump,
      .deadline = std::chrono::seconds(o.deadline_s),
      .keep_stderr = false};
  for (auto &[k, v] : o.env) {
    if (v == "\x01")
      launch.unset.push_back(k);
    else
      launch.env[k] = v;
  }
  // The output pipe reads as ended once the door (and anything it started) has exited.
  test_support::Process door = test_support::launch_door(launch);
  if (door.pid < 0)
    return run;
  if (fifo) {
    // A door that has ended reads no more keys: a late key is then refused with EPIPE
    // (never a SIGPIPE that would end the test program), and the checks of the door's
    // outcome say whether it mattered.
    struct sigaction ignore {
    }, before{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &before);
    auto type = [](int fd, const std::string &k) {
      const ssize_t n = write(fd, k.data(), k.size());
      EXPECT_TRUE(n == ssize_t(k.size()) || (n < 0 && errno == EPIPE)) << "keys not written";
    };
    int fd = open_fifo_writer(keys, o.deadline_s);
    if (fd >= 0) {
      if (!o.keys.empty())
        type(fd, o.keys);
      for (auto &[text, typed] : o.answers) {
        EXPECT_TRUE(wait_for_screen(b, text)) << "never shown: " << text;
        type(fd, typed);
      }
      if (o.during)
        o.during(door.pid, fd);
      close(fd);
    }
    sigaction(SIGPIPE, &before, nullptr);
  }
  const test_support::Outcome ended = test_support::finish(door);
  run.exit_code = ended.status;
  run.timed_out = ended.timed_out;
  run.seconds = ended.seconds;
  run.screen = read_all(dump);
  return run;
}

inline bool has(const std::string &haystack, std::string_view needle) {
  return haystack.find(needle) != std::string::npos;
}

// The caller log as its 62-character texts, trailing blanks removed.
inline std::vector<std::string> caller_log(const Board &b) {
  std::string log = read_all(b.pcb + "/CALLER");
  std::vector<std::string> lines;
  for (std::size_t at = 0; at + 64 <= log.size(); at += 64) {
    std::string t = log.substr(at, 62);
    while (!t.empty() && t.back() == ' ')
      t.pop_back();
    lines.push_back(t);
  }
  return lines;
}

} // namespace spine
