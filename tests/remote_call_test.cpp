// End-to-end tests of a remote call: the real velmoran on a pty pair as the caller's line,
// a scripted caller answering the prompts, the report received by a real rz.
#include "tests/remote_door.h"

namespace {

using namespace remote_door;

class RemoteCall : public RemoteCaller {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(RemoteCaller::SetUp());
    ASSERT_NO_FATAL_FAILURE(make_board()); // unlimited reports
  }
  void TearDown() override {
    if (door.pid > 0) {
      kill(door.pid, SIGKILL);
      test_support::finish(door);
    }
  }

  // The door by the general runner, so that its own output is kept for the failure
  // messages.
  void start_door(std::map<std::string, std::string> env = {}) {
    test_support::DoorLaunch launch = door_launch(env);
    launch.line = {.kind = test_support::LineKind::device, .device = caller.slave_path()};
    launch.screen_dump = board.dir + "/screen.txt";
    door = test_support::launch_door(launch);
    ASSERT_GT(door.pid, 0);
  }
  int finish_door() {
    test_support::Outcome o = test_support::finish(door);
    door.pid = -1;
    door_output = o.output;
    return o.status;
  }

  test_support::Process door;
  std::string door_output;
};

// A remote caller picks Zmodem: a real rz receives the report, unzip accepts it, and the
// account is counted once per report that arrived.
TEST_F(RemoteCall, ReportByZmodemReachesARealRzAndIsCounted) {
  start_door();
  walk_to_protocol_menu();
  fs::path got;
  ASSERT_NO_FATAL_FAILURE(take_zmodem_report({"rz", "-q"}, got));
  answer("Select a number", "Q\r");
  EXPECT_EQ(finish_door(), 0) << door_output;
  const std::string log = read_all(board.pcb + "/CALLER");
  EXPECT_NE(log.find("Download completed in VELMORAN"), std::string::npos) << log;
}

// A caller who hangs up at the manufacturer list: the log-off path runs and every file of
// it is written; the door ends normally and leaves its working folder empty.
TEST_F(RemoteCall, HangUpAtAPromptLogsOffAbnormally) {
  const std::string sys_before = read_all(board.pcb + "/PCBOARD.SYS");
  start_door();
  answer("Press (Enter)", "\r");
  ASSERT_TRUE(caller.next("Select a number")) << caller.seen();
  caller.hang_up();
  EXPECT_EQ(finish_door(), 0) << door_output;
  const std::string log = read_all(board.pcb + "/CALLER");
  EXPECT_NE(log.find("Carrier Lost ..."), std::string::npos) << log;
  EXPECT_NE(log.find("Minutes Used: "), std::string::npos) << log;
  EXPECT_NE(log.find("JANE DOE Off Abnormally"), std::string::npos) << log;
  EXPECT_NE(log.find(std::string(62, '*')), std::string::npos) << log;
  EXPECT_EQ(read_all(board.pcb + "/PCBOARD.SYS"), sys_before.substr(0, 9) + std::string(119, ' '));
  EXPECT_TRUE(fs::is_empty(board.work));
}

} // namespace
