// End-to-end tests of the report's transfers to a remote caller on a pty: Xmodem/CRC and
// Xmodem-1K through a real rx, several transfers in one call, a receiver killed midway.
#include "tests/remote_door.h"

namespace {

using namespace remote_door;

class RemoteTransfer : public RemoteCaller {
protected:
  // One whole pass: the report by the protocol, judged successful, back at the list.
  void take_report(const std::string &letter, const std::vector<std::string> &receiver) {
    ASSERT_NO_FATAL_FAILURE(walk_from_manufacturers());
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
        << caller.seen() << "\nThe local screen:\n"
        << read_all(board.dir + "/screen.txt");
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

// Any process still running whose command line names the path (the door's working
// folder, which the sender is given).
std::vector<pid_t> processes_naming(const std::string &path) {
  std::vector<pid_t> found;
  for (const auto &e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    if (read_all(e.path() / "cmdline").find(path) != std::string::npos)
      found.push_back(pid_t(std::stol(name)));
  }
  return found;
}

// The caller's receiver is stopped midway (SIGTERM: lrzsz cancels): the download is
// judged not successful and the account keeps its count.
TEST_F(RemoteTransfer, ReceiverStoppedMidwayLeavesTheAccountUnchanged) {
  make_board(noise(300000), 3);
  // The caller has taken one report of three.
  const std::string account_before = test_support::account_record("JANE DOE", 1, 3);
  write_file(board.dir + "/VELMORAN.USR", account_before);
  start_on_pty();
  answer("Press (Enter)", "\r");
  ASSERT_NO_FATAL_FAILURE(walk_from_manufacturers());
  caller.type("Z\r");
  ASSERT_TRUE(caller.next("Starting your download NOW!")) << caller.seen();
  caller.stop_reading();
  const Received r = receive_relayed({"rz", "-q", "-y"}, caller.master(), received, 20000);
  caller.add_seen(r.after);
  caller.start_reading();
  EXPECT_NE(r.code, 0);
  answer("Press (Enter)", "\r");
  answer("Select a number", "Q\r");
  EXPECT_EQ(finish_door(), 0);
  const std::string log = read_all(board.pcb + "/CALLER");
  EXPECT_NE(log.find("Download in Velmoran NOT successfull"), std::string::npos) << log;
  EXPECT_EQ(log.find("Download completed in VELMORAN"), std::string::npos) << log;
  // The caller's record is as it was (the sysop's may have been added).
  EXPECT_NE(read_all(board.dir + "/VELMORAN.USR").find(account_before), std::string::npos);
}

// A caller who hangs up while the report is on its way: the transfer ends within
// seconds, the door logs the call off and ends, and no sender is left running.
TEST_F(RemoteTransfer, HangUpDuringATransferEndsItWithinSeconds) {
  make_board(noise(300000), 3);
  start_on_pty();
  answer("Press (Enter)", "\r");
  ASSERT_NO_FATAL_FAILURE(walk_from_manufacturers());
  caller.type("Z\r");
  ASSERT_TRUE(caller.next("Starting your download NOW!")) << caller.seen();
  // The sender's first bytes are on the line: the transfer has begun.
  ASSERT_TRUE(caller.next("\x18"
                          "B00"))
      << caller.seen();
  const auto hung_up = std::chrono::steady_clock::now();
  caller.hang_up();
  EXPECT_EQ(finish_door(std::chrono::seconds(20)), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - hung_up, std::chrono::seconds(10));
  EXPECT_TRUE(processes_naming(board.work).empty());
  const std::string log = read_all(board.pcb + "/CALLER");
  EXPECT_NE(log.find("Carrier Lost ..."), std::string::npos) << log;
  EXPECT_EQ(log.find("Download completed in VELMORAN"), std::string::npos) << log;
  EXPECT_TRUE(fs::is_empty(board.work));
}

} // namespace
