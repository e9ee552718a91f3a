// The sysop's console on a headless door with a remote caller on a pty: the console in a
// real terminal (tmux) shows the caller's screen and status rows, chats with the caller
// through F10, detaches with Ctrl-], and the call goes on to its end.
#include "tests/sysop_tmux.h"

#include <csignal>
#include <fstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace {

using namespace sysop_tmux;

bool wait_for_socket(const std::string &path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  struct stat st {};
  while (std::chrono::steady_clock::now() < deadline) {
    if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
      return true;
    poll(nullptr, 0, 10);
  }
  return false;
}

// The peak of a process's resident memory in kB (VmHWM), or -1.
long peak_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0)
      return std::stol(line.substr(6));
  return -1;
}

class ConsoleRemote : public ::testing::Test {
protected:
  void SetUp() override {
    if (!test_support::tmux_available())
      GTEST_SKIP() << "tmux is missing";
    ASSERT_TRUE(exists(door_program())) << door_program() << " is not built";
    ASSERT_TRUE(caller.ok());
    Caller c;
    c.connect = "9600";
    board.write_all_files(c, 0, -5);
  }
  void TearDown() override {
    if (door.pid > 0) {
      kill(door.pid, SIGKILL);
      test_support::finish(door);
    }
  }

  // The door with its caller on the pty, at the first prompt; standard input from
  // /dev/null, output to a pipe: no terminal anywhere.
  void start_door() {
    door = test_support::launch_door(
        {.args = {"VELMORAN.CNF", board.pcb},
         .dir = board.dir,
         .line = {.kind = test_support::LineKind::device, .device = caller.slave_path()},
         .env = {{"VELMORAN_CONSOLE_DIR", board.dir}},
         .deadline = std::chrono::seconds(90),
         .keep_stderr = false});
    ASSERT_GT(door.pid, 0);
    ASSERT_TRUE(caller.next("Press (Enter)")) << caller.seen();
  }

  Board board;
  test_support::PtyCaller caller;
  test_support::Process door;
};

TEST_F(ConsoleRemote, ShowsTheCallChatsDetachesAndTheCallGoesOn) {
  ASSERT_NO_FATAL_FAILURE(start_door());
  ASSERT_TRUE(wait_for_socket(board.dir + "/velmoran-1.sock"));

  test_support::Terminal console;
  ASSERT_TRUE(console.start(
      {.command = "cd " + shq(board.dir) + " && env -u VELMORAN_CONSOLE_DIR LC_ALL=C.UTF-8 " +
                  door_program() + " --console 1" + "; echo console-ended-$?; read stay",
       .term = "xterm"}));
  std::string s = console.wait_for_all({"(9600) JANE DOE", "(Home)=Help"}); // row 25 comes last
  EXPECT_TRUE(has(s, "Press (Enter) to continue")) << s;
  EXPECT_TRUE(has(s, "(9600) JANE DOE")) << "no status row 24:\n" << s;
  EXPECT_TRUE(has(s, "(Home)=Help")) << "no status row 25:\n" << s;

  // What the caller does shows at the console.
  caller.type("\r");
  ASSERT_TRUE(caller.next("Select a number")) << caller.seen();
  ASSERT_TRUE(has(console.wait_for("1 ACME MOTORS"), "1 ACME MOTORS")) << console.screen();

  // F10 at the console: the sysop and the caller chat, each seeing the other.
  console.keys("F10");
  ASSERT_TRUE(caller.next("Sysop CHAT active")) << caller.seen();
  ASSERT_TRUE(has(console.wait_for("Press (ESC) to exit chat mode."), "Sysop CHAT active"))
      << console.screen();
  console.keys(typed("hello caller"));
  EXPECT_TRUE(caller.next("hello caller")) << caller.seen();
  caller.type("hello sysop");
  EXPECT_TRUE(has(console.wait_for("hello sysop"), "hello sysop")) << console.screen();
  console.keys("Escape");
  ASSERT_TRUE(caller.next("Sysop CHAT ended at")) << caller.seen();
  ASSERT_TRUE(has(console.wait_for("Sysop CHAT ended at"), "Sysop CHAT ended at"))
      << console.screen();

  // Ctrl-] detaches; the door never sees it and the caller goes on.
  console.keys("C-]");
  s = console.wait_for("console-ended-0");
  ASSERT_TRUE(has(s, "Detached from")) << s;
  EXPECT_EQ(0, kill(door.pid, 0)) << "the door ended with the console";
  ASSERT_TRUE(caller.next("0 is an invalid selection")) << caller.seen();
  ASSERT_TRUE(caller.next("Press (Enter)")) << caller.seen();
  caller.type("\r");
  ASSERT_TRUE(caller.next("Select a number")) << caller.seen();
  caller.type("Q\r");
  const test_support::Outcome end = test_support::finish(door);
  door.pid = -1;
  EXPECT_EQ(0, end.status) << caller.seen();
  const std::string log = read_all(board.pcb + "/CALLER");
  EXPECT_TRUE(has(log, "Sysop CHAT ended at")) << log;
}

// 5 MB of keys from an attached console: the door drops what overflows its small key
// queue, so its memory stays flat and the caller is answered at once after the flood.
TEST_F(ConsoleRemote, AFloodOfConsoleKeysNeitherGrowsTheDoorNorHoldsTheCaller) {
  ASSERT_NO_FATAL_FAILURE(start_door());
  const std::string sock = board.dir + "/velmoran-1.sock";
  ASSERT_TRUE(wait_for_socket(sock));
  const long before = peak_kb(door.pid);
  ASSERT_GT(before, 0);

  // A console of the test's own: it never reads the screen, it only types.
  const int console = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
  ASSERT_EQ(0, connect(console, reinterpret_cast<sockaddr *>(&addr), sizeof addr));
  const timeval limit{30, 0}; // a door that stops reading fails the test, never hangs it
  setsockopt(console, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  const std::string flood(5 * 1024 * 1024, 'x');
  std::size_t sent = 0;
  while (sent < flood.size()) {
    const ssize_t n = send(console, flood.data() + sent, flood.size() - sent, MSG_NOSIGNAL);
    ASSERT_GT(n, 0) << "the door stopped taking the console's keys";
    sent += std::size_t(n);
  }
  const long after = peak_kb(door.pid);
  EXPECT_LT(after - before, 2048) << "the door grew from " << before << " to " << after << " kB";

  caller.type("\r");
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(caller.next("Select a number", std::chrono::seconds(5))) << "the caller was held";
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2));

  close(console);
  caller.type("Q\r");
  const test_support::Outcome end = test_support::finish(door);
  door.pid = -1;
  EXPECT_EQ(0, end.status) << caller.seen().size();
}

} // namespace
