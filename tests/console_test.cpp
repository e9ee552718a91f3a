// The sysop's console on a door that runs without a terminal: the door started headless
// offers its socket, `velmoran --console` in a real terminal (tmux) shows its screen and
// status rows and types its keys, detaches and is taken over; the socket goes at the end.
#include "platform/screen/console_protocol.h"
#include "tests/spine_board.h"
#include "tests/support/door_launch.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/terminal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace spine;

bool is_socket(const std::string &path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool wait_for_socket(const std::string &path, int seconds = 20) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (is_socket(path))
      return true;
    poll(nullptr, 0, 10);
  }
  return false;
}

// Row (1-25) of the door's screen dump, without trailing blanks.
std::string dump_row(const Board &b, int row) {
  const std::string dump = read_all(b.dir + "/screen.txt");
  std::size_t at = 0;
  for (int r = 1; r < row && at != std::string::npos; ++r)
    at = dump.find('\n', at) == std::string::npos ? std::string::npos : dump.find('\n', at) + 1;
  if (at == std::string::npos)
    return {};
  std::string line = dump.substr(at, dump.find('\n', at) - at);
  while (!line.empty() && line.back() == ' ')
    line.pop_back();
  return line;
}

class Console : public ::testing::Test {
protected:
  void SetUp() override {
    if (!test_support::tmux_available())
      GTEST_SKIP() << "tmux is missing";
    ASSERT_TRUE(exists(door_program())) << door_program() << " is not built";
  }

  // The door with standard input and output away from any terminal and no local keys.
  // The board is written afresh each time: a call that ends logs its caller off.
  void start_headless(std::map<std::string, std::string> env = {}) {
    board.write_all_files(Caller{}, 0, -5);
    door = test_support::launch_door({.args = {"VELMORAN.CNF", board.pcb},
                                      .dir = board.dir,
                                      .screen_dump = board.dir + "/screen.txt",
                                      .env = env,
                                      .deadline = std::chrono::seconds(90),
                                      .keep_stderr = false});
    ASSERT_GT(door.pid, 0);
  }

  // A console in a terminal of its own; its shell shows the exit code as console-ended-N.
  // It starts in the board's folder unless told.
  void attach(test_support::Terminal &t, const std::string &target, const std::string &term,
              std::string cwd = {}) {
    const std::string command =
        "cd " + test_support::shell_quoted(cwd.empty() ? board.dir : cwd) +
        " && env -u VELMORAN_CONSOLE_DIR" + " LC_ALL=C.UTF-8 TERM=" + term + " " + door_program() +
        " --console " + test_support::shell_quoted(target) + "; echo console-ended-$?; read stay";
    ASSERT_TRUE(t.start({.command = command}));
  }

  Board board;
  test_support::Process door;
};

TEST_F(Console, AttachShowsTheScreenTypesKeysDetachesAndIsTakenOver) {
  start_headless({{"VELMORAN_CONSOLE_DIR", board.dir}});
  const std::string sock = board.dir + "/velmoran-1.sock";
  ASSERT_TRUE(wait_for_socket(sock));
  struct stat st {};
  ASSERT_EQ(0, lstat(sock.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777) << "the socket is the door's user's only";
  ASSERT_TRUE(wait_for_screen(board, "Press (Enter) to continue"));

  // By the directory under TERM=xterm: the screen with its status rows.
  test_support::Terminal first;
  attach(first, board.dir, "xterm");
  std::string s = first.wait_for("Press (Enter) to continue");
  ASSERT_TRUE(has(s, "Press (Enter) to continue")) << s;
  const std::string row24 = dump_row(board, 24), row25 = dump_row(board, 25);
  ASSERT_FALSE(row24.empty()) << "no status rows on the door's screen";
  s = first.wait_for(row24);
  EXPECT_TRUE(has(s, row24)) << s;
  EXPECT_TRUE(row25.empty() || has(s, row25)) << s;

  // A key typed at the console reaches the door as a local key.
  first.keys("Enter");
  s = first.wait_for("Select a number (Q=Exit):");
  ASSERT_TRUE(has(s, "1 ACME MOTORS")) << s;

  // Ctrl-] detaches; the door never sees it and goes on waiting.
  first.keys("C-]");
  s = first.wait_for("console-ended-0");
  ASSERT_TRUE(has(s, "Detached from")) << s;
  EXPECT_TRUE(is_socket(sock));
  EXPECT_EQ(0, kill(door.pid, 0)) << "the door ended with the console";

  // By the socket's path under TERM=screen, then a second console takes the node over.
  test_support::Terminal second, third;
  attach(second, board.dir + "/velmoran-1.sock", "screen");
  ASSERT_TRUE(has(second.wait_for("Select a number (Q=Exit):"), "1 ACME MOTORS"))
      << second.screen();
  attach(third, board.dir, "xterm");
  ASSERT_TRUE(has(third.wait_for("Select a number (Q=Exit):"), "1 ACME MOTORS")) << third.screen();
  s = second.wait_for("console-ended-1");
  EXPECT_TRUE(has(s, "Another console took over this node.")) << s;

  // The call goes on to its end from the console that has it.
  third.keys("Q Enter");
  s = third.wait_for("console-ended-0");
  EXPECT_TRUE(has(s, "has ended")) << s;
  const test_support::Outcome end = test_support::finish(door);
  EXPECT_EQ(0, end.status);
  EXPECT_FALSE(is_socket(sock)) << "the socket outlived the door";
}

// The socket sits in the system directory by default, is removed when the door is told to
// end by a signal, and one left by a killed door is replaced at the next start.
TEST_F(Console, TheSocketGoesAtEveryWayOutAndAStaleOneIsReplaced) {
  const std::string sock = board.pcb + "/velmoran-1.sock";
  start_headless();
  ASSERT_TRUE(wait_for_socket(sock));
  ASSERT_TRUE(wait_for_screen(board, "Press (Enter) to continue"));
  kill(door.pid, SIGTERM);
  test_support::finish(door);
  EXPECT_FALSE(is_socket(sock)) << "left after SIGTERM";

  start_headless();
  ASSERT_TRUE(wait_for_socket(sock));
  ASSERT_TRUE(wait_for_screen(board, "Press (Enter) to continue"));
  kill(door.pid, SIGKILL);
  test_support::finish(door);
  ASSERT_TRUE(is_socket(sock)) << "nothing could remove it after SIGKILL";

  start_headless();
  ASSERT_TRUE(wait_for_screen(board, "Press (Enter) to continue"));
  test_support::Terminal t;
  attach(t, "1", "xterm", board.pcb); // by node, in the current directory
  const std::string s = t.wait_for("Press (Enter) to continue");
  EXPECT_TRUE(has(s, "Press (Enter) to continue")) << "the stale socket was not replaced:\n" << s;
  kill(door.pid, SIGTERM);
  test_support::finish(door);
  EXPECT_TRUE(has(t.wait_for("console-ended-0"), "has ended")) << t.screen();
  EXPECT_FALSE(is_socket(sock));
}

// A socket planted at a door's name by another user (nobody, uid 65534): it sends a
// forged screen and counts what it is sent. Root's console must neither show the one
// nor send the other, must say whose socket it is, and ends as with no door to attach.
TEST_F(Console, ASocketServedByAnotherUserIsNotAttached) {
  constexpr uid_t nobody = 65534;
  const std::string sock = board.dir + "/velmoran-1.sock";
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
  screen_model::Screen forged;
  screen_model::reset(forged);
  screen_model::write_run(forged, "FORGED LOGIN  Password:", 0x07);
  const std::string frame = console_protocol::encode_whole(forged);
  int ready[2], got[2];
  ASSERT_EQ(0, pipe(ready));
  ASSERT_EQ(0, pipe(got));
  const pid_t server = fork();
  ASSERT_GE(server, 0);
  if (server == 0) {
    // Bound as root, then served as nobody: a peer sees the listener's credentials.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        setgid(nobody) != 0 || setuid(nobody) != 0 || listen(fd, 2) != 0)
      _exit(1);
    [[maybe_unused]] ssize_t w = write(ready[1], "r", 1);
    // The test's own probe, then the console: what each sent, one line each.
    for (int i = 0; i < 2; ++i) {
      const int c = accept(fd, nullptr, nullptr);
      if (c < 0)
        _exit(1);
      w = send(c, frame.data(), frame.size(), MSG_NOSIGNAL);
      std::size_t total = 0;
      char buf[256];
      for (ssize_t n; (n = read(c, buf, sizeof buf)) > 0;)
        total += std::size_t(n);
      close(c);
      const std::string line = std::to_string(total) + "\n";
      w = write(got[1], line.data(), line.size());
    }
    _exit(0);
  }
  close(ready[1]);
  close(got[1]);
  char r = 0;
  ASSERT_EQ(1, read(ready[0], &r, 1));
  const int probe = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(0, connect(probe, reinterpret_cast<sockaddr *>(&addr), sizeof addr));
  ucred cred{};
  socklen_t len = sizeof cred;
  ASSERT_EQ(0, getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &cred, &len));
  EXPECT_EQ(nobody, cred.uid);
  close(probe);

  test_support::Terminal t;
  attach(t, board.dir, "xterm");
  const std::string s = t.wait_for("console-ended-");
  EXPECT_TRUE(has(s, "console-ended-1")) << s;
  EXPECT_TRUE(has(s, "is served by nobody (")) << s; // the line wraps at the pane's width
  EXPECT_TRUE(has(s, "65534), not by you or root")) << s;
  EXPECT_FALSE(has(s, "FORGED")) << s;
  std::string counts;
  char buf[64];
  for (ssize_t n; (n = read(got[0], buf, sizeof buf)) > 0;)
    counts.append(buf, std::size_t(n));
  close(got[0]);
  close(ready[0]);
  EXPECT_EQ("0\n0\n", counts) << "the console sent the planted socket its keys";
  int status = 0;
  waitpid(server, &status, 0);
  unlink(sock.c_str());
}

// A terminal that cannot address the cursor (dumb, a type terminfo does not know, or one
// it knows without cursor addressing): the door says so at once on standard error, naming
// the console to watch it with, and runs on without a local screen; that console shows its
// screen and takes its keys. The known type's terminal is left as it was: it still echoes.
TEST_F(Console, ATerminalWithoutCursorAddressingRunsTheDoorHeadless) {
  const std::string sock = board.pcb + "/velmoran-1.sock";
  // A printing terminal's entry of our own, compiled into a folder of its own.
  const std::string terminfo = board.dir + "/terminfo";
  test_support::write_file(board.dir + "/nocup.src",
                           "velm-printer|a printing terminal,\n\tcols#80, bel=^G, cr=\\r, "
                           "cud1=\\n, ind=\\n,\n");
  ASSERT_EQ(0, std::system(("tic -x -o " + test_support::shell_quoted(terminfo) + " " +
                            test_support::shell_quoted(board.dir + "/nocup.src"))
                               .c_str()));
  for (const std::string term : {"dumb", "no-such-terminal", "velm-printer"}) {
    SCOPED_TRACE(term);
    board.write_all_files(Caller{}, 0, -5);
    test_support::Terminal pane;
    ASSERT_TRUE(pane.start(
        {.command = "cd " + test_support::shell_quoted(board.dir) +
                    " && env -u VELMORAN_LOCAL_KEYS -u VELMORAN_SCREEN_DUMP -u ZELDEBUG"
                    " -u VELMORAN_CONSOLE_DIR LC_ALL=C.UTF-8 TERMINFO=" +
                    test_support::shell_quoted(terminfo) + " TERM=" + term +
                    " COMSPEC=" + test_support::shell_quoted(interpreter()) + " " + door_program() +
                    " VELMORAN.CNF " + test_support::shell_quoted(board.pcb) +
                    "; echo door-ended-$?; stty -a | grep -q -- ' -echo ' && echo echo-was-off ||"
                    " echo echo-was-on; read stay",
         .columns = 220}));
    const std::string told = "velmoran: the terminal (TERM=" + term +
                             ") cannot address the cursor: running without a local screen; "
                             "watch it with velmoran --console " +
                             sock;
    std::string s = pane.wait_for(told);
    ASSERT_TRUE(has(s, told)) << s;
    EXPECT_FALSE(has(s, "door-ended")) << s;

    test_support::Terminal console;
    attach(console, sock, "xterm");
    ASSERT_TRUE(has(console.wait_for("Press (Enter) to continue"), "Press (Enter) to continue"))
        << console.screen();
    console.keys("Enter");
    ASSERT_TRUE(has(console.wait_for("Select a number (Q=Exit):"), "1 ACME MOTORS"))
        << console.screen();
    console.keys("Q Enter");
    s = pane.wait_for("echo-was-");
    EXPECT_TRUE(has(s, "door-ended-0")) << s;
    EXPECT_TRUE(has(s, "echo-was-on")) << s;
    EXPECT_TRUE(has(console.wait_for("console-ended-0"), "has ended")) << console.screen();
  }
}

} // namespace
