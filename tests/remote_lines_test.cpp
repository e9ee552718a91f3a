// End-to-end tests of the kinds of caller's line: the real door on its own standard input
// and output (a pty, as an ssh login gives it) and on a telnet socket.
#include "tests/remote_door.h"

#include <sys/ioctl.h>

namespace {

using namespace remote_door;

class RemoteLines : public RemoteDoor {
protected:
  void SetUp() override {
    ASSERT_TRUE(caller.ok());
    make_board();
  }
  // The door as an ssh login starts a forced command: a session of its own with the
  // pty's slave as its controlling terminal and as standard input, output and error.
  void start_door_on_stdio() {
    const std::string slave = caller.slave_path();
    start_door(door_env("stdio"), [slave] {
      setsid();
      const int fd = open(slave.c_str(), O_RDWR);
      if (fd < 0)
        _exit(125);
      ioctl(fd, TIOCSCTTY, 0);
      for (int to : {0, 1, 2})
        dup2(fd, to);
      if (fd > 2)
        close(fd);
      setenv("TERM", "xterm", 1); // a terminal the sysop's screen could be drawn on
    });
  }
  void answer(const std::string &prompt, const std::string &keys) {
    ASSERT_TRUE(caller.next(prompt)) << "never shown: " << prompt << "\n" << caller.seen();
    caller.type(keys);
  }
  void walk_to_protocol_menu() {
    answer("Press (Enter)", "\r");
    answer("Select a number", "1\r");
    answer("Select a number", "1\r");
    answer("Select a number", "1\r");
    answer("Select this Style (Y/N)", "Y\r");
    answer("Is this correct? (Y/N/Q)", "Y\r");
    ASSERT_TRUE(caller.next("Select a Protocol Letter: ")) << caller.seen();
  }
  int receive_with(const std::string &letter, const std::vector<std::string> &receiver) {
    caller.type(letter + "\r");
    EXPECT_TRUE(caller.next("Starting your download NOW!")) << caller.seen();
    caller.stop_reading();
    const Received r = receive_relayed(receiver, caller.master(), received);
    caller.add_seen(r.after);
    caller.start_reading();
    return r.code;
  }

  test_support::PtyCaller caller;
};

// A caller on the door's standard input and output: no byte of the sysop's screen reaches
// the line, a real rz receives the report and unzip accepts it.
TEST_F(RemoteLines, StdioCallerTakesTheReportByZmodem) {
  start_door_on_stdio();
  ASSERT_NO_FATAL_FAILURE(walk_to_protocol_menu());
  EXPECT_EQ(receive_with("Z", {"rz", "-q"}), 0);
  answer("your download was successful", "");
  answer("Press (Enter)", "\r");
  const fs::path got = fs::path(received) / "CAR1.ZIP";
  ASSERT_TRUE(fs::exists(got)) << caller.seen();
  EXPECT_EQ(test_support::run({.argv = {"unzip", "-tq", got.string()}}).status, 0);
  answer("Select a number", "Q\r");
  EXPECT_EQ(finish_door(), 0);
  EXPECT_NE(read_all(board.pcb + "/CALLER").find("Download completed in VELMORAN"),
            std::string::npos);
  // The line starts with the door's own text: no terminal set-up (ESC [ ? ... or
  // ESC ( B and the like) before it, and the screen kept in memory only.
  const std::string seen = caller.seen();
  const std::size_t welcome = seen.find("Press (Enter)");
  ASSERT_NE(welcome, std::string::npos);
  EXPECT_EQ(seen.find("\x1b[?"), std::string::npos) << seen.substr(0, 200);
  EXPECT_EQ(seen.find("\x1b(B"), std::string::npos) << seen.substr(0, 200);
  EXPECT_NE(read_all(board.dir + "/screen.txt").find("Select a number"), std::string::npos);
}

} // namespace
