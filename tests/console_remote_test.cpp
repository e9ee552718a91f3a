// The sysop's console on a headless door with a remote caller on a pty: the console in a
// real terminal (tmux) shows the caller's screen and status rows, chats with the caller
// through F10, detaches with Ctrl-], and the call goes on to its end.
#include "tests/sysop_tmux.h"

#include <csignal>
#include <sys/stat.h>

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

  Board board;
  test_support::PtyCaller caller;
  test_support::Process door;
};

TEST_F(ConsoleRemote, ShowsTheCallChatsDetachesAndTheCallGoesOn) {
  // Standard input from /dev/null, output to a pipe: no terminal anywhere.
  door = test_support::launch_door(
      {.args = {"VELMORAN.CNF", board.pcb},
       .dir = board.dir,
       .line = {.kind = test_support::LineKind::device, .device = caller.slave_path()},
       .env = {{"VELMORAN_CONSOLE_DIR", board.dir}},
       .deadline = std::chrono::seconds(90),
       .keep_stderr = false});
  ASSERT_GT(door.pid, 0);
  ASSERT_TRUE(caller.next("Press (Enter)")) << caller.seen();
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

} // namespace
