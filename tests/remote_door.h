// End-to-end support for remote calls: a board with the one report, the real door started
// on a line the test holds (a pty's slave as a device, as its standard files, a socket).
#pragma once

#include "tests/support/board.h"
#include "tests/support/door_launch.h"
#include "tests/support/process.h"
#include "tests/support/programs.h"
#include "tests/support/pty_caller.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace remote_door {

namespace fs = std::filesystem;

inline const std::string build_dir = VELMORAN_BUILD_DIR;
// The built programs' paths; launching the door checks that they are there.
inline const std::string door_program = test_support::program_path("door/velmoran");
inline const std::string interpreter = test_support::program_path("shell/velmcmd");
inline const std::string mkdb_program = test_support::program_path("tools/velmoran-mkdb");

inline std::string read_all(const fs::path &p) {
  return test_support::read_file(p.string());
}

inline void write_file(const fs::path &p, const std::string &bytes) {
  test_support::write_file(p.string(), bytes);
}

using test_support::start_on;

// Waits for a child to end within the deadline: its exit code, -1 when it did not exit
// normally, -2 when it is still running at the deadline.
inline int wait_exit(pid_t pid, std::chrono::milliseconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (r < 0)
      return -1;
    if (std::chrono::steady_clock::now() >= until)
      return -2;
    // Polling a child's end has no descriptor to wait on; a short poll keeps it cheap.
    poll(nullptr, 0, 20);
  }
}

// What a receiver run behind a relay left: its exit code (-1: killed by a signal, -2:
// still running at the deadline, then killed) and the door's bytes that the relay read
// from the line once the receiver no longer took them or took after its transfer ended.
struct Received {
  int code = -1;
  std::string after;
};

// Runs a receiver on the caller's side as a terminal program sees its line: on a socket
// whose bytes the test relays to and from the pty's master, as a terminal emulator or a
// telnet client carries them, never on the master itself. lrzsz's receivers flush their
// terminal as they end (TCIOFLUSH), and on a pty master that can drop their own last
// acknowledgement before it crosses to the door's side: the door's sender then waits
// for an answer that never comes. With stop_after > 0 the receiver gets SIGTERM once
// that many bytes of the door's have reached it (a caller who breaks off midway), or
// at_stop runs then instead when it is given.
inline Received receive_relayed(const std::vector<std::string> &argv, int master,
                                const std::string &dir, std::size_t stop_after = 0,
                                std::chrono::milliseconds deadline = std::chrono::seconds(60),
                                const std::function<void()> &at_stop = {}) {
  Received r;
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
    return r;
  const pid_t pid = start_on(argv, sv[1], dir);
  close(sv[1]);
  const auto until = std::chrono::steady_clock::now() + deadline;
  std::size_t forwarded = 0;
  std::string sent; // every byte the receiver was handed
  bool stopped = false, timed_out = false, line_gone = false;
  char buf[4096];
  auto send_all = [](int fd, const char *p, std::size_t n) {
    while (n > 0) {
      const ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
      if (w <= 0)
        return false;
      p += w;
      n -= std::size_t(w);
    }
    return true;
  };
  auto write_all = [](int fd, const char *p, std::size_t n) {
    while (n > 0) {
      const ssize_t w = write(fd, p, n);
      if (w <= 0)
        return;
      p += w;
      n -= std::size_t(w);
    }
  };
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd p[2] = {{sv[0], POLLIN, 0}, {line_gone ? -1 : master, POLLIN, 0}};
    if (poll(p, 2, int(left.count())) < 0)
      continue;
    // The receiver's side first: once it has ended, nothing more is read from the line.
    if (p[0].revents) {
      const ssize_t n = read(sv[0], buf, sizeof buf);
      if (n <= 0)
        break;
      write_all(master, buf, std::size_t(n));
      continue;
    }
    if (p[1].revents & (POLLIN | POLLHUP)) {
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) {
        // Nobody holds the door's side any more: the receiver is told the line is gone.
        if (n == 0 || errno == EIO) {
          line_gone = true;
          shutdown(sv[0], SHUT_WR);
        }
        continue;
      }
      if (send_all(sv[0], buf, std::size_t(n)))
        sent.append(buf, std::size_t(n));
      else
        r.after.append(buf, std::size_t(n));
      forwarded += std::size_t(n);
      if (stop_after > 0 && forwarded >= stop_after && !stopped) {
        if (at_stop)
          at_stop();
        else
          kill(pid, SIGTERM);
        stopped = true;
      }
    }
  }
  if (timed_out)
    kill(pid, SIGKILL);
  r.code = wait_exit(pid, std::chrono::seconds(10));
  if (timed_out)
    r.code = -2;
  close(sv[0]);
  // A receiver reads its line in blocks, so its last read can take in the door's first
  // text after the transfer with the sender's closing bytes, and that text dies with it.
  // A terminal program hands such bytes back to its screen: everything after the
  // sender's last word ("OO" after Zmodem's ZFIN, EOT for Xmodem) is the door's again.
  if (r.code == 0) {
    const std::string last_word = argv[0] == "rz" ? "OO" : "\x04";
    const std::size_t at = sent.rfind(last_word);
    if (at != std::string::npos)
      r.after = sent.substr(at + last_word.size()) + r.after;
  }
  return r;
}

// The pids of running processes whose parent is pid.
inline std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> found;
  for (const auto &e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::ifstream stat(e.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos)
      continue;
    char state = 0;
    long parent = 0;
    if (sscanf(line.c_str() + close + 1, " %c %ld", &state, &parent) == 2 && parent == pid &&
        state != 'Z')
      found.push_back(pid_t(std::stol(name)));
  }
  return found;
}

// Text that hardly compresses (a fixed pseudo-random sequence of letters and digits), so
// that a report holding it spans many transfer blocks.
inline std::string noise(std::size_t n) {
  std::string t;
  std::uint32_t x = 2463534242u;
  while (t.size() < n) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    t += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"[x % 62];
    if (t.size() % 72 == 71)
      t += '\n';
  }
  return t;
}

// A board whose one report (Chevrolet, Camaro, one style) is CAR1.ZIP; the style's file
// holds extra bytes when asked (a bigger report, bytes 0xFF for telnet).
class RemoteDoor : public ::testing::Test {
protected:
  void make_board(const std::string &style_extra = "", int max_report = -5) {
    for (const std::string &p : {door_program, interpreter, mkdb_program})
      ASSERT_NO_THROW(test_support::require_program(p));
    test_support::Caller c;
    c.connect = "9600";
    board.write_all_files(c, 0, max_report);
    write_file(fs::path(board.dir) / "src/Chevrolet/Camaro/Z28 2dr Coupe.txt",
               "1995 CHEVROLET CAMARO Z28\nDEALER INVOICE REPORT\n -------------\n" + style_extra);
    const test_support::Outcome made = test_support::run(
        {.argv = {mkdb_program, "-q", "-o", board.dir + "/VELMORAN.DB", board.dir + "/src"}});
    ASSERT_EQ(made.status, 0) << made.output;
    received = board.dir + "/received";
    fs::create_directories(received);
  }
  void TearDown() override {
    if (door_pid > 0) {
      kill(door_pid, SIGKILL);
      wait_exit(door_pid, std::chrono::seconds(10));
    }
  }

  // The door's environment: the interpreter, the screen dump, COM1 as given.
  std::map<std::string, std::string> door_env(const std::string &com1) const {
    return {{"COMSPEC", interpreter},
            {"VELMORAN_COM1", com1},
            {"VELMORAN_SCREEN_DUMP", board.dir + "/screen.txt"}};
  }
  // The door's launch on this board: its folder, arguments and the environment given.
  test_support::DoorLaunch door_launch(const std::map<std::string, std::string> &env) const {
    return {.args = {"VELMORAN.CNF", board.pcb}, .dir = board.dir, .env = env};
  }
  // Starts the door in its folder, its standard output and error the test's own; setup
  // runs in the child first (its standard files).
  void start_door(const std::map<std::string, std::string> &env,
                  const std::function<void()> &setup = {}) {
    start_door(door_launch(env), setup);
  }
  void start_door(const test_support::DoorLaunch &launch, const std::function<void()> &setup = {}) {
    test_support::Command c = test_support::door_command(launch);
    if (setup) {
      door_pid = fork();
      if (door_pid == 0) {
        setup();
        test_support::exec_command(c);
      }
    } else {
      c.pass.insert(c.pass.end(), {{1, 1}, {2, 2}});
      door_pid = test_support::start(c).pid;
    }
    ASSERT_GT(door_pid, 0);
  }
  int finish_door(std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
    const int code = wait_exit(door_pid, deadline);
    if (code != -2)
      door_pid = -1;
    return code;
  }

  test_support::Board board{"velm-remote"};
  std::string received;
  pid_t door_pid = -1;
};

// The door with a scripted caller on a pty: the caller's answers to the prompts, the walk
// to the protocol menu, and a receiver run behind a relay on the caller's side.
class RemoteCaller : public RemoteDoor {
protected:
  void SetUp() override { ASSERT_TRUE(caller.ok()); }
  void start_on_pty() { start_door(door_env(caller.slave_path())); }
  // Answers a prompt once it has been shown.
  void answer(const std::string &prompt, const std::string &keys) {
    ASSERT_TRUE(caller.next(prompt)) << "never shown: " << prompt << "\n" << caller.seen();
    caller.type(keys);
  }
  // From the manufacturer list to the protocol menu: the one manufacturer, model and style.
  void walk_from_manufacturers() {
    answer("Select a number", "1\r");
    answer("Select a number", "1\r");
    answer("Select a number", "1\r");
    answer("Select this Style (Y/N)", "Y\r");
    answer("Is this correct? (Y/N/Q)", "Y\r");
    ASSERT_TRUE(caller.next("Select a Protocol Letter: ")) << caller.seen();
  }
  // From the welcome to the protocol menu.
  void walk_to_protocol_menu() {
    answer("Press (Enter)", "\r");
    walk_from_manufacturers();
  }
  // Picks the protocol and runs the receiver on the line: its exit code (-2: still
  // running after the deadline, then killed).
  int receive_with(const std::string &letter, const std::vector<std::string> &receiver) {
    caller.type(letter + "\r");
    EXPECT_TRUE(caller.next("Starting your download NOW!")) << caller.seen();
    caller.stop_reading();
    const Received r = receive_relayed(receiver, caller.master(), received);
    caller.add_seen(r.after);
    caller.start_reading();
    return r.code;
  }

  // Picks Zmodem and takes the report with the receiver: the door judges it successful,
  // CAR1.ZIP arrived and unzip accepts it; back at the door's "Press (Enter)".
  void take_zmodem_report(const std::vector<std::string> &receiver, fs::path &got) {
    EXPECT_EQ(receive_with("Z", receiver), 0);
    answer("your download was successful", "");
    answer("Press (Enter)", "\r");
    got = fs::path(received) / "CAR1.ZIP";
    ASSERT_TRUE(fs::exists(got)) << caller.seen();
    EXPECT_EQ(test_support::run({.argv = {"unzip", "-tq", got.string()}}).status, 0);
  }

  test_support::PtyCaller caller;
};

} // namespace remote_door
