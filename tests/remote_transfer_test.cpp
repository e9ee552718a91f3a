// End-to-end tests of the report's transfers to a remote caller on a pty: Xmodem/CRC and
// Xmodem-1K through a real rx, several transfers in one call, a receiver killed midway.
#include "platform/screen/ansi_console.h"
#include "platform/screen/screen_model.h"
#include "tests/remote_door.h"

#include <random>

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

// A terminal that starts its receiver when it sees the Zmodem request ("**" CAN "B00")
// has drawn those bytes at its cursor by then. Once the receiver has ended, the door's
// own text stands on a line of its own: nothing of the protocol is left before it.
TEST_F(RemoteTransfer, AfterZmodemTheDoorsTextStandsAlone) {
  make_board(noise(6000));
  start_on_pty();
  ASSERT_NO_FATAL_FAILURE(walk_to_protocol_menu());
  caller.type("Z\r");
  ASSERT_TRUE(caller.next("Starting your download NOW!")) << caller.seen();
  caller.stop_reading();
  // The terminal reads and draws until the request has come, then hands the line over.
  const std::string request = "**\x18"
                              "B00";
  std::string drawn = caller.seen();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (drawn.find(request, drawn.rfind("Starting your download NOW!")) == std::string::npos &&
         std::chrono::steady_clock::now() < until) {
    pollfd p{caller.master(), POLLIN, 0};
    char c;
    if (poll(&p, 1, 100) > 0 && read(caller.master(), &c, 1) == 1)
      drawn += c;
  }
  drawn = drawn.substr(0, drawn.find(request, drawn.rfind("Starting")) + request.size());
  const Received r = receive_relayed({"rz", "-q", "-y"}, caller.master(), received);
  const std::size_t from = caller.seen().size();
  caller.add_seen(r.after);
  caller.start_reading();
  ASSERT_EQ(r.code, 0);
  ASSERT_TRUE(caller.wait_for("Press (Enter)", from)) << caller.seen();
  const std::string after = caller.seen().substr(from);
  // What the terminal shows: control characters other than CR and LF are not drawn.
  std::string shown;
  for (char c : drawn + after)
    if (c != '\x18' && c != '\x11')
      shown += c;
  screen_model::Screen screen;
  ansi_console::Parser parser;
  ansi_console::write(parser, screen, shown);
  std::string line;
  for (int row = 0; row < screen_model::rows; ++row)
    if (screen_model::row_text(screen, row).find("Thank you") != std::string::npos)
      line = screen_model::row_text(screen, row);
  line.erase(line.find_last_not_of(' ') + 1);
  EXPECT_EQ(line, " Thank you JANE, your download was successful") << after;
  caller.type("\r");
  answer("Select a number", "Q\r");
  EXPECT_EQ(finish_door(), 0);
}

// A caller who hangs up as soon as the receiver has ended: the caller log has the
// download's outcome before the lost carrier, in the order they happened.
TEST_F(RemoteTransfer, HangUpRightAfterADownloadIsLoggedAfterIt) {
  make_board(noise(6000));
  start_on_pty();
  ASSERT_NO_FATAL_FAILURE(walk_to_protocol_menu());
  ASSERT_EQ(receive_with("Z", {"rz", "-q", "-y"}), 0);
  caller.hang_up();
  EXPECT_EQ(finish_door(), 0);
  const std::string log = read_all(board.pcb + "/CALLER");
  const std::size_t lost = log.find("Carrier Lost ...");
  std::size_t outcome = log.find("Download completed in VELMORAN");
  if (outcome == std::string::npos)
    outcome = log.find("Download in Velmoran NOT successfull");
  ASSERT_NE(lost, std::string::npos) << log;
  ASSERT_NE(outcome, std::string::npos) << log;
  EXPECT_LT(outcome, lost) << log;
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
  const std::string usage = read_all(board.dir + "/VELMORAN.LOG");
  EXPECT_TRUE(
      usage.ends_with(" | JANE DOE | Chevrolet | Camaro | Z28 2dr Coupe | Zmodem | failed\r\n"))
      << usage;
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

namespace {

// The caller's record in the accounting file: reports taken and allowed.
std::pair<int, int> counts_of(const std::string &bytes) {
  const std::size_t at = bytes.find("JANE DOE");
  if (at == std::string::npos || at < 1 || at + 40 > bytes.size())
    return {-1, -1};
  auto le = [&](std::size_t i) {
    return int(
        std::int16_t(std::uint16_t(std::uint8_t(bytes[i]) | std::uint8_t(bytes[i + 1]) << 8)));
  };
  return {le(at - 1 + 37), le(at - 1 + 39)};
}

} // namespace

// The door is killed (SIGKILL) at a random moment of each of 20 transfers: mid-transfer,
// at its end, or after the thank-you. The next door on the node gives back a report
// that no living door will judge, so the caller is charged exactly for the transfers
// judged successful (a received file the door never judged may go free), and the
// count never passes the quota.
TEST_F(RemoteTransfer, ADoorKilledDuringATransferChargesOnlyWhatWasJudged) {
  constexpr int transfers = 20, quota = 30;
  make_board(noise(20000), quota);
  write_file(board.dir + "/VELMORAN.USR", test_support::account_record("JANE DOE", 0, quota));
  std::mt19937 random(20270102);
  int low = 0, high = 0; // what the caller may have been charged so far
  for (int i = 0; i <= transfers; ++i) {
    SCOPED_TRACE("transfer " + std::to_string(i));
    test_support::PtyCaller pty;
    ASSERT_TRUE(pty.ok());
    start_door(door_env(pty.slave_path()));
    auto answer_on = [&pty](const std::string &prompt, const std::string &keys) {
      ASSERT_TRUE(pty.next(prompt)) << "never shown: " << prompt << "\n" << pty.seen();
      pty.type(keys);
    };
    ASSERT_NO_FATAL_FAILURE(answer_on("Press (Enter)", "\r"));
    // The door has settled the account: what the last one left is counted now.
    ASSERT_TRUE(pty.next("Select a number")) << pty.seen();
    const auto [taken, allowed] = counts_of(read_all(board.dir + "/VELMORAN.USR"));
    EXPECT_GE(taken, low);
    EXPECT_LE(taken, high);
    EXPECT_LE(taken, allowed);
    low = high = taken;
    if (i == transfers)
      break;
    pty.type("1\r");
    ASSERT_NO_FATAL_FAILURE(answer_on("Select a number", "1\r"));
    ASSERT_NO_FATAL_FAILURE(answer_on("Select a number", "1\r"));
    ASSERT_NO_FATAL_FAILURE(answer_on("Select this Style (Y/N)", "Y\r"));
    ASSERT_NO_FATAL_FAILURE(answer_on("Is this correct? (Y/N/Q)", "Y\r"));
    ASSERT_NO_FATAL_FAILURE(answer_on("Select a Protocol Letter: ", "Z\r"));
    ASSERT_TRUE(pty.next("Starting your download NOW!")) << pty.seen();
    // The door and the sender it started die together, as a node's processes do when it
    // is killed: at the menu's end, mid-transfer, or (past its end, about 15000 bytes)
    // after the thank-you.
    const auto kill_all = [&] {
      std::vector<pid_t> tree = {door_pid};
      for (std::size_t k = 0; k < tree.size(); ++k)
        for (pid_t child : children_of(tree[k]))
          tree.push_back(child);
      const bool gone = kill(door_pid, SIGKILL) == 0;
      for (std::size_t k = 1; k < tree.size(); ++k)
        kill(tree[k], SIGKILL);
      return gone;
    };
    const std::size_t kill_at = std::uniform_int_distribution<std::size_t>(0, 19000)(random);
    bool killed = false, judged = false;
    Received r;
    if (kill_at < 1000) {
      killed = kill_all();
    } else {
      pty.stop_reading();
      r = receive_relayed({"rz", "-q", "-y"}, pty.master(), received, kill_at,
                          std::chrono::seconds(60), [&] { killed = kill_all(); });
      pty.add_seen(r.after);
      pty.start_reading();
    }
    if (!killed) {
      judged = pty.wait_for("your download was successful", pty.mark(), std::chrono::seconds(30));
      killed = kill_all();
    }
    ASSERT_TRUE(killed);
    finish_door(std::chrono::seconds(10));
    // Judged successful: charged. Not received whole: never charged. Received but not
    // judged: the door may have settled it just before it died, or not.
    if (judged) {
      ++low;
      ++high;
    } else if (r.code == 0) {
      ++high;
    }
  }
}
