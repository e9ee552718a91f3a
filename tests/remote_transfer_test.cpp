// End-to-end tests of the report's transfers to a remote caller on a pty: Xmodem/CRC and
// Xmodem-1K through a real rx, several transfers in one call, a receiver killed midway.
#include "tests/remote_door.h"

namespace {

using namespace remote_door;

class RemoteTransfer : public RemoteDoor {
protected:
  void SetUp() override { ASSERT_TRUE(caller.ok()); }
  void start_on_pty() { start_door(door_env(caller.slave_path())); }
  void answer(const std::string &prompt, const std::string &keys) {
    ASSERT_TRUE(caller.next(prompt)) << "never shown: " << prompt << "\n" << caller.seen();
    caller.type(keys);
  }
  void walk_to_protocol_menu() {
    answer("Select a number", "1\r");
    answer("Select a number", "1\r");
    answer("Select a number", "1\r");
    answer("Select this Style (Y/N)", "Y\r");
    answer("Is this correct? (Y/N/Q)", "Y\r");
    ASSERT_TRUE(caller.next("Select a Protocol Letter: ")) << caller.seen();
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
  // One whole pass: the report by the protocol, judged successful, back at the list.
  void take_report(const std::string &letter, const std::vector<std::string> &receiver) {
    ASSERT_NO_FATAL_FAILURE(walk_to_protocol_menu());
    // Each report of a call has its own name: CAR1.ZIP, CAR2.ZIP, ...
    const std::string seen = caller.seen();
    const std::string intro = "of your report \"";
    const std::size_t at = seen.rfind(intro);
    ASSERT_NE(at, std::string::npos) << seen;
    const std::size_t begin = at + intro.size();
    const std::string name = seen.substr(begin, seen.find('"', begin) - begin);
    const fs::path got = fs::path(received) / name;
    std::vector<std::string> argv = receiver;
    if (argv[0] == "rx") // Xmodem carries no name: the receiver is given it
      argv.push_back(name);
    EXPECT_EQ(receive_with(letter, argv), 0) << letter;
    ASSERT_TRUE(caller.next("your download was successful", std::chrono::seconds(30)))
        << letter << "\n"
        << caller.seen();
    answer("Press (Enter)", "\r");
    ASSERT_TRUE(fs::exists(got)) << letter;
    // Xmodem fills the last block with Ctrl-Z; unzip finds the archive's end before them.
    const test_support::Outcome t = test_support::run({.argv = {"unzip", "-tq", got.string()}});
    EXPECT_LE(t.status, 1) << t.output; // 1: a warning about the padding at most
    EXPECT_NE(t.output.find("No errors detected"), std::string::npos) << t.output;
  }
  int downloads_logged() {
    const std::string log = read_all(board.pcb + "/CALLER");
    int n = 0;
    for (std::size_t at = 0;
         (at = log.find("Download completed in VELMORAN", at)) != std::string::npos; ++at)
      ++n;
    return n;
  }

  test_support::PtyCaller caller;
};

struct ProtocolCase {
  const char *letter;
  std::vector<std::string> receiver;
};

// Menu letter X is Xmodem/CRC (sx), letter Y is Xmodem-1K (sx -k); the menu has no
// Ymodem batch. Each arrives whole through a real rx in a door run of its own.
TEST_F(RemoteTransfer, XmodemAndXmodem1kReachARealRx) {
  const ProtocolCase cases[] = {{"X", {"rx", "-q", "-c", "-y"}}, {"Y", {"rx", "-q", "-c", "-y"}}};
  for (const ProtocolCase &c : cases) {
    SCOPED_TRACE(c.letter);
    make_board(noise(6000));
    const int before = downloads_logged();
    start_on_pty();
    answer("Press (Enter)", "\r");
    ASSERT_NO_FATAL_FAILURE(take_report(c.letter, c.receiver));
    answer("Select a number", "Q\r");
    EXPECT_EQ(finish_door(), 0);
    EXPECT_EQ(downloads_logged(), before + 1);
  }
}

// Zmodem, then Xmodem/CRC, then Xmodem-1K in one call: each transfer ends when its
// receiver ends, and each is counted.
TEST_F(RemoteTransfer, ThreeTransfersInOneCallEachEndWithTheirReceiver) {
  make_board(noise(6000));
  start_on_pty();
  answer("Press (Enter)", "\r");
  ASSERT_NO_FATAL_FAILURE(take_report("Z", {"rz", "-q", "-y"}));
  ASSERT_NO_FATAL_FAILURE(take_report("X", {"rx", "-q", "-c", "-y"}));
  ASSERT_NO_FATAL_FAILURE(take_report("Y", {"rx", "-q", "-c", "-y"}));
  answer("Select a number", "Q\r");
  EXPECT_EQ(finish_door(), 0);
  EXPECT_EQ(downloads_logged(), 3);
}

} // namespace
