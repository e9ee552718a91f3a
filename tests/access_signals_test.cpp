// velmoran's access and its end on a signal: a caller without a name is nobody, a local
// start is the sysop by name, and a terminate or hang-up signal ends any call at once.
#include "tests/spine_board.h"

namespace {

using namespace spine;

std::int64_t mtime_ns(const std::string &path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0)
    return -1;
  return std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

std::string today_yymmdd() {
  std::time_t t = std::time(nullptr);
  char today[8];
  std::strftime(today, sizeof today, "%y%m%d", std::localtime(&t));
  return today;
}

TEST(AccessSignals, CallerWithoutANameEndsAsNobodyLoggedIn) {
  // A valid record number but no full name: on the line or at the keyboard, the door
  // ends as for an empty PCBOARD.SYS, and nobody runs as the sysop.
  struct Case {
    const char *what, *connect;
    std::size_t size;
  } cases[] = {{"61-byte file", "9600", 61}, {"blank name at the keyboard", "Local", 128}};
  for (const Case &c : cases) {
    Board b;
    Caller caller;
    caller.connect = c.connect;
    caller.full = "";
    b.write_all_files(caller, 0, 0);
    std::string sys = b.sys_bytes(caller).substr(0, c.size);
    write_all(b.pcb + "/PCBOARD.SYS", sys);
    write_all(b.pcb + "/$DOOR.BAT", "door\r\n");
    std::string users = read_all(b.pcb + "/USERS");
    DoorRun r = run_door(b, {.args = {"VELMORAN.CNF", b.pcb}, .keys = "\r\r\r\r"});
    ASSERT_FALSE(r.timed_out) << c.what;
    EXPECT_EQ(0, r.exit_code) << c.what;
    EXPECT_TRUE(has(r.screen, "User not logged in or Invalid PCBOARD.SYS!")) << r.screen;
    EXPECT_FALSE(has(r.screen, "Manufacturer's List")) << c.what;
    EXPECT_FALSE(exists(b.dir + "/VELMORAN.USR")) << c.what; // no SYSOP account taken
    EXPECT_FALSE(exists(b.pcb + "/$DOOR.BAT")) << c.what;
    EXPECT_FALSE(exists(b.pcb + "/CALLER")) << c.what;
    EXPECT_FALSE(exists(b.dir + "/$door.err")) << c.what;
    EXPECT_EQ(sys, read_all(b.pcb + "/PCBOARD.SYS")) << c.what;
    EXPECT_EQ(users, read_all(b.pcb + "/USERS")) << c.what;
  }
}

TEST(AccessSignals, LocalStartIsTheSysopByNameFromTheStart) {
  // PCBOARD.SYS names someone else (and is not read): the status line at the first
  // prompt and the debug log's first line show SYSOP.
  Board b;
  b.write_all_files(Caller{}, 0, 0);
  write_all(b.dir + "/VELMORAN.USR", account_record("SYSOP", 2, 2)); // no reports left
  bool status_shown = false;
  DoorRun r = run_door(b, {.args = {"VELMORAN.CNF", b.pcb, "LOCAL"},
                           .env = {{"ZELDEBUG", "ON"}},
                           .deadline_s = 30,
                           .during = [&](pid_t, int keys) {
                             status_shown = wait_for_screen(b, "(Local) SYSOP - ", 10);
                             EXPECT_EQ(4, write(keys, "\r\r\r\r", 4));
                           }});
  ASSERT_FALSE(r.timed_out) << r.screen;
  EXPECT_EQ(0, r.exit_code);
  EXPECT_TRUE(status_shown) << read_all(b.dir + "/screen.txt");
  std::string debug = read_all(b.dir + "/DEBUG.OUT");
  std::string first = debug.substr(0, debug.find("\r\n"));
  EXPECT_TRUE(first.ends_with(" (Local) SYSOP")) << first;
}

TEST(AccessSignals, TerminateOrHangUpEndsAnyCallAtAPrompt) {
  // The door waits at its first prompt; the signal ends the call through the normal
  // end, well within a second.
  struct Case {
    const char *what;
    const char *connect;
    bool local_start;
    int signal;
  } cases[] = {
      {"LOCAL start, terminate", "Local", true, SIGTERM},
      {"at the keyboard, terminate", "Local", false, SIGTERM},
      {"at the keyboard, hang-up", "Local", false, SIGHUP},
      {"on the line, terminate", "9600", false, SIGTERM},
  };
  for (const Case &c : cases) {
    Board b;
    Caller caller;
    caller.connect = c.connect;
    b.write_all_files(caller, 0, 0);
    std::string sys = read_all(b.pcb + "/PCBOARD.SYS");
    std::int64_t users_written = mtime_ns(b.pcb + "/USERS");
    std::vector<std::string> args = {"VELMORAN.CNF", b.pcb};
    if (c.local_start)
      args.push_back("LOCAL");
    std::chrono::steady_clock::time_point signalled{};
    DoorRun r = run_door(b, {.args = args, .deadline_s = 15, .during = [&](pid_t pid, int) {
                               ASSERT_TRUE(wait_for_screen(b, "Press (Enter)")) << c.what;
                               signalled = std::chrono::steady_clock::now();
                               kill(pid, c.signal);
                             }});
    double after_signal =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    ASSERT_FALSE(r.timed_out) << c.what << "\n" << r.screen;
    EXPECT_EQ(0, r.exit_code) << c.what;
    EXPECT_LT(after_signal, 0.5) << c.what;
    EXPECT_FALSE(exists(b.dir + "/$door.err")) << c.what;
    EXPECT_NE(users_written, mtime_ns(b.pcb + "/USERS")) << c.what << ": USERS written back";
    if (c.local_start) {
      // A local start logs nothing and leaves PCBOARD.SYS alone.
      EXPECT_FALSE(exists(b.pcb + "/CALLER")) << c.what;
      EXPECT_EQ(sys, read_all(b.pcb + "/PCBOARD.SYS")) << c.what;
      continue;
    }
    std::vector<std::string> log = caller_log(b);
    ASSERT_GE(log.size(), 3u) << c.what << "\n" << r.screen;
    EXPECT_TRUE(has(log[log.size() - 3], "      Minutes Used: ")) << c.what;
    EXPECT_TRUE(has(log[log.size() - 2], ")  JANE DOE Off Abnormally")) << log[log.size() - 2];
    EXPECT_EQ(std::string(62, '*'), log.back()) << c.what;
    EXPECT_EQ(sys.substr(0, 9) + std::string(119, ' '), read_all(b.pcb + "/PCBOARD.SYS")) << c.what;
    EXPECT_EQ(today_yymmdd(), read_all(b.pcb + "/USERS").substr(400 + 87, 6)) << c.what;
  }
}

} // namespace
