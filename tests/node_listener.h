// End-to-end support for velmoran-node: a board folder made from the sample board, a
// listener on a free loopback port, and real clients (telnet, rlogin) on ptys the test
// holds, with the node folders and the doors in them looked at from outside.
#pragma once

#include "tests/support/process.h"
#include "tests/support/pty_caller.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace node_listener {

namespace fs = std::filesystem;

inline const std::string build_dir = VELMORAN_BUILD_DIR;
inline const std::string source_dir = VELMORAN_SOURCE_DIR;
inline const std::string node_program = build_dir + "/bin/velmoran-node";

inline bool installed(const char *program) {
  return test_support::run({.argv = {"sh", "-c", std::string("command -v ") + program}}).status ==
         0;
}

// Waits until the test holds (the deadline passing: false), looking every 20 ms.
inline bool wait_until(const std::function<bool()> &holds,
                       std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (!holds()) {
    if (std::chrono::steady_clock::now() >= until)
      return false;
    poll(nullptr, 0, 20);
  }
  return true;
}

// The sample board with its database, in a scratch folder: DOOR_DIR.
struct NodeBoard {
  test_support::ScratchDir scratch{"velm-nodes"};
  std::string dir = scratch.path("board");
  NodeBoard() {
    fs::copy(source_dir + "/tools/sample/board", dir, fs::copy_options::recursive);
    test_support::run({.argv = {build_dir + "/bin/velmoran-mkdb", "-q", "-o", dir + "/VELMORAN.DB",
                                source_dir + "/tools/sample/db"}});
  }
  // Every program run in the board's nodes has ended before the folder goes.
  ~NodeBoard() {
    wait_until([this] { return processes_in(dir).empty(); });
  }
  std::string node(int n) const { return dir + "/nodes/" + std::to_string(n); }
  bool has_caller(int n) const { return fs::exists(node(n) + "/PCBOARD.SYS"); }

  // The processes whose current folder is at or under path (a node's door, its program).
  static std::vector<pid_t> processes_in(const std::string &path, const char *comm = nullptr) {
    std::vector<pid_t> found;
    std::error_code e;
    for (const auto &entry : fs::directory_iterator("/proc", e)) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos)
        continue;
      const std::string cwd = fs::read_symlink(entry.path() / "cwd", e).string();
      if (e || cwd.rfind(path, 0) != 0)
        continue;
      if (comm &&
          test_support::read_file(entry.path().string() + "/comm") != comm + std::string("\n"))
        continue;
      found.push_back(pid_t(std::stoi(name)));
    }
    return found;
  }
  pid_t door_of(int n) const {
    const std::vector<pid_t> doors = processes_in(node(n), "velmoran");
    return doors.size() == 1 ? doors[0] : -1;
  }
};

// A free port on the loopback address.
inline int free_port() {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr *>(&at), sizeof at);
  socklen_t length = sizeof at;
  getsockname(s, reinterpret_cast<sockaddr *>(&at), &length);
  close(s);
  return ntohs(at.sin_port);
}

// True when something listens on the loopback port (read from the kernel's table, so
// that looking never makes a connection of its own).
inline bool listening(int port) {
  char wanted[32];
  std::snprintf(wanted, sizeof wanted, ":%04X 00000000:0000 0A", port);
  return test_support::read_file("/proc/net/tcp").find(wanted) != std::string::npos;
}

// A listener program (socat, systemd-socket-activate) the test started; stopped at the end.
struct Listener {
  int port = free_port();
  test_support::Process process;
  explicit Listener(const std::function<std::vector<std::string>(int)> &argv) {
    process = test_support::start({.argv = argv(port), .keep_stdout = false});
    EXPECT_TRUE(wait_until([this] { return listening(port); })) << "no listener on " << port;
  }
  ~Listener() {
    kill(process.pid, SIGTERM);
    test_support::finish(process);
  }
};

// socat on the port, running velmoran-node with these options on each connection.
inline Listener socat_node(const std::vector<std::string> &options, const std::string &door_dir) {
  return Listener([&](int port) {
    std::string command = node_program;
    for (const std::string &o : options)
      command += " " + o;
    command += " " + door_dir;
    return std::vector<std::string>{
        "socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork",
        "EXEC:" + command + ",nofork"};
  });
}

// A real client program on a pty of the test's, the pty its controlling terminal.
struct Client {
  test_support::PtyCaller screen;
  pid_t pid = -1;
  Client(const std::vector<std::string> &argv, const std::string &term = "ansi")
      : pid(test_support::start_on_terminal(argv, screen.slave_path(), term)) {}
  // True once the client program has ended (the connection closed under it).
  bool ended(std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
    return wait_until(
               [this] {
                 int status;
                 return pid < 0 || waitpid(pid, &status, WNOHANG) == pid;
               },
               deadline) &&
           (pid = -1, true);
  }
  void leave() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      ended();
    }
  }
  ~Client() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

inline std::vector<std::string> telnet_to(int port) {
  return {"telnet", "127.0.0.1", std::to_string(port)};
}
inline std::vector<std::string> rlogin_to(int port, const std::string &name) {
  return {"rlogin", "-8", "-E", "-l", name, "-p", std::to_string(port), "127.0.0.1"};
}

} // namespace node_listener
