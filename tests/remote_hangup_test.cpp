// End-to-end hang-ups: the real velmoran on a pty pair, a caller who hangs up at each
// prompt of a pass in turn; every run must end in the whole log-off and leave nothing behind.
#include "tests/remote_door.h"

#include <termios.h>

namespace {

using namespace remote_door;

// A style text with `equipment` lines in its standard-equipment section.
std::string style_text(const std::string &title, int equipment) {
  std::string text = title + "\nDEALER INVOICE REPORT\n **** STANDARD EQUIPMENT ****\n";
  for (int i = 1; i <= equipment; ++i)
    text += "  Equipment item " + std::to_string(i) + "\n";
  return text + " -------------------------\n  Destination charge  $495  $495\n";
}

// One step of a pass: the prompt the caller waits for and the answer typed to it.
struct Step {
  const char *prompt;
  const char *keys;
};

// A whole pass: a 40-line welcome (so it pauses at "More:" on a 23-line page), one
// manufacturer, model and style, whose equipment list of 25 lines pauses once for Enter.
const Step pass[] = {
    {"More:", "NS\r"},                                       // the welcome's pause
    {"Press (Enter)", "\r"},                                 // after the welcome
    {"Select a number", "1\r"},                              // the manufacturer list
    {"Select a number", "1\r"},                              // the model list
    {"Select a number", "1\r"},                              // the style list
    {"Do you wish to see the equipment list (Y/N):", "Y\r"}, // the equipment question
    {"Press (Enter) to continue", "\r"},                     // the equipment list's pause
    {"Select this Style (Y/N)", "Y\r"},                      // the style confirmation
    {"Is this correct? (Y/N/Q)", "Y\r"},                     // the report confirmation
    {"Select a Protocol Letter: ", ""},                      // the protocol menu
};

enum class HangUp {
  line_closed, // the caller's side of the line goes away
  hup_signal,  // the door is told by SIGHUP, its line still there
};

struct Case {
  std::size_t step; // the prompt of the pass at which the caller hangs up
  HangUp how;
};

bool same_settings(const termios &a, const termios &b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), b.c_cc) &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// The processes whose environment holds the marker (the door's children inherit it).
std::vector<std::string> processes_with(const std::string &marker) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const fs::directory_entry &e : fs::directory_iterator("/proc", ec)) {
    const std::string pid = e.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos || pid == std::to_string(getpid()))
      continue;
    if (read_all(e.path() / "environ").find(marker) != std::string::npos)
      found.push_back(pid + " " + read_all(e.path() / "comm"));
  }
  return found;
}

// What one run left behind, judged afterwards on the test's own thread.
struct CallEnd {
  std::string failure; // empty: the caller got to the prompt and hung up there
  std::string seen, log, sys_before, sys_after, users_before, users_after, door_output;
  int status = -1;
  bool work_empty = false;
  bool raw_during_call = false, settings_restored = true;
  std::vector<std::string> left_running;
};

CallEnd run_case(const Case &c) {
  CallEnd r;
  test_support::PtyCaller caller;
  test_support::Board board{"velm-hangup"};
  if (!caller.ok()) {
    r.failure = "no pty";
    return r;
  }
  test_support::Caller who;
  who.connect = "9600";
  board.write_all_files(who, 0, -5);
  write_file(
      fs::path(board.dir) / "VELMORAN.CNF",
      test_support::velmoran_cnf({.work_dir = board.work, .max_report = -5, .equipment = true}));
  std::string welcome;
  for (int i = 1; i <= 40; ++i)
    welcome += "Welcome line " + std::to_string(i) + "\r\n";
  write_file(fs::path(board.dir) / "WELCOME", welcome);
  write_file(fs::path(board.dir) / "src/Chevrolet/Camaro/Z28 2dr Coupe.txt",
             style_text("1995 CHEVROLET CAMARO Z28", 25));
  const test_support::Outcome made = test_support::run(
      {.argv = {mkdb_program, "-q", "-o", board.dir + "/VELMORAN.DB", board.dir + "/src"}});
  if (made.status != 0) {
    r.failure = "no database: " + made.output;
    return r;
  }
  r.sys_before = read_all(board.pcb + "/PCBOARD.SYS");
  r.users_before = read_all(board.pcb + "/USERS");
  termios before{}, during{}, after{};
  tcgetattr(caller.master(), &before); // a pty's master reads its slave's settings

  test_support::Process door;
  try { // on a thread of its own: a missing program is this run's failure, not the program's end
    door = test_support::launch_door(
        {.args = {"VELMORAN.CNF", board.pcb},
         .dir = board.dir,
         .line = {.kind = test_support::LineKind::device, .device = caller.slave_path()},
         .screen_dump = board.dir + "/screen.txt"});
  } catch (const std::exception &e) {
    r.failure = e.what();
    return r;
  }
  if (door.pid <= 0) {
    r.failure = "the door did not start";
    return r;
  }
  for (std::size_t i = 0; i <= c.step && r.failure.empty(); ++i) {
    if (!caller.next(pass[i].prompt))
      r.failure = std::string("never shown: ") + pass[i].prompt;
    else if (i < c.step)
      caller.type(pass[i].keys);
  }
  r.raw_during_call = tcgetattr(caller.master(), &during) == 0 && !(during.c_lflag & ICANON);
  if (c.how == HangUp::line_closed)
    caller.hang_up();
  else
    kill(door.pid, SIGHUP);
  const test_support::Outcome o = test_support::finish(door);
  r.status = o.status;
  r.door_output = o.output;
  if (c.how == HangUp::hup_signal)
    r.settings_restored = tcgetattr(caller.master(), &after) == 0 && same_settings(before, after);
  r.seen = caller.seen();
  r.log = read_all(board.pcb + "/CALLER");
  r.sys_after = read_all(board.pcb + "/PCBOARD.SYS");
  r.users_after = read_all(board.pcb + "/USERS");
  r.work_empty = fs::is_empty(board.work);
  // Whatever the door started must be gone with it (a short deadline for a child still
  // on its way out).
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    r.left_running = processes_with(board.dir);
  } while (!r.left_running.empty() && std::chrono::steady_clock::now() < until &&
           (std::this_thread::sleep_for(std::chrono::milliseconds(50)), true));
  return r;
}

TEST(RemoteHangUp, AtEachPromptOfAPassTheCallIsLoggedOffWhole) {
  for (const std::string &p : {door_program, interpreter, mkdb_program})
    ASSERT_NO_THROW(test_support::require_program(p));
  std::vector<Case> cases;
  for (std::size_t step = 0; step < std::size(pass); ++step)
    if (step != 3 && step != 4) // the same list prompt as the manufacturer list
      for (HangUp how : {HangUp::line_closed, HangUp::hup_signal})
        cases.push_back({step, how});
  // One door per case, all at once: each waits for its prompts with a deadline.
  std::vector<CallEnd> runs(cases.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < cases.size(); ++i)
    threads.emplace_back([&, i] { runs[i] = run_case(cases[i]); });
  for (std::thread &t : threads)
    t.join();

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const CallEnd &r = runs[i];
    SCOPED_TRACE(std::string("hang-up at \"") + pass[cases[i].step].prompt + "\" by " +
                 (cases[i].how == HangUp::line_closed ? "closing the line" : "SIGHUP"));
    ASSERT_EQ(r.failure, "") << r.seen;
    EXPECT_EQ(r.status, 0) << r.door_output;
    EXPECT_NE(r.log.find("Carrier Lost ..."), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("Minutes Used: "), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("JANE DOE Off Abnormally"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find(std::string(62, '*')), std::string::npos) << r.log;
    // PCBOARD.SYS released: the first nine bytes kept, the rest blank.
    EXPECT_EQ(r.sys_after, r.sys_before.substr(0, 9) + std::string(119, ' '));
    // The caller's USERS record (the second) written back with the date of this call;
    // the sysop's left alone.
    ASSERT_EQ(r.users_after.size(), r.users_before.size());
    EXPECT_EQ(r.users_after.substr(0, 400), r.users_before.substr(0, 400));
    const std::string last_date = r.users_after.substr(400 + 87, 6);
    EXPECT_EQ(last_date.find_first_not_of("0123456789"), std::string::npos) << last_date;
    EXPECT_TRUE(r.work_empty);
    EXPECT_TRUE(r.left_running.empty()) << r.left_running.front();
    EXPECT_TRUE(r.raw_during_call);
    EXPECT_TRUE(r.settings_restored);
  }
}

} // namespace
