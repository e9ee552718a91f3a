// End-to-end support for remote calls: a board with the one report, the real door started
// on a line the test holds (a pty's slave as a device, as its standard files, a socket).
#pragma once

#include "tests/support/board.h"
#include "tests/support/process.h"
#include "tests/support/pty_caller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace remote_door {

namespace fs = std::filesystem;

inline const std::string build_dir = VELMORAN_BUILD_DIR;
inline const std::string door_program = build_dir + "/door/velmoran";
inline const std::string interpreter = build_dir + "/shell/velmcmd";
inline const std::string mkdb_program = build_dir + "/tools/velmoran-mkdb";

inline std::string read_all(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const fs::path &p, const std::string &bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Starts a program in dir with its standard input and output on fd (error on /dev/null).
inline pid_t start_on(const std::vector<std::string> &argv, int fd, const std::string &dir) {
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fd, 0);
    dup2(fd, 1);
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 2);
    if (chdir(dir.c_str()) != 0)
      _exit(126);
    std::vector<char *> args;
    for (const std::string &a : argv)
      args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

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

// A board whose one report (Chevrolet, Camaro, one style) is CAR1.ZIP; the style's file
// holds extra bytes when asked (a bigger report, bytes 0xFF for telnet).
class RemoteDoor : public ::testing::Test {
protected:
  void make_board(const std::string &style_extra = "", int max_report = -5) {
    for (const std::string &p : {door_program, interpreter, mkdb_program})
      ASSERT_TRUE(fs::exists(p)) << p << " is not built";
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
  // Starts the door in its folder; setup runs in the child first (its standard files).
  void start_door(const std::map<std::string, std::string> &env,
                  const std::function<void()> &setup = {}) {
    door_pid = fork();
    if (door_pid == 0) {
      if (setup)
        setup();
      for (const auto &[k, v] : env)
        setenv(k.c_str(), v.c_str(), 1);
      for (const char *k : {"ZELDEBUG", "VELMORAN_LOCAL_KEYS", "VELMORAN_CHARSET"})
        unsetenv(k);
      if (chdir(board.dir.c_str()) != 0)
        _exit(126);
      execl(door_program.c_str(), door_program.c_str(), "VELMORAN.CNF", board.pcb.c_str(),
            static_cast<char *>(nullptr));
      _exit(127);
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

} // namespace remote_door
