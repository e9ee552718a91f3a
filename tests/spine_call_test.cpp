// velmoran through a whole call: the caller's account settled (new, found, refused),
// the working directory emptied, and the PCBoard files written back at the end.
#include "tests/spine_board.h"

namespace {

using namespace spine;

std::string accounts_file(const Board &b) {
  return read_all(b.dir + "/VELMORAN.USR");
}

// PCBOARD.SYS without its minutes-remaining field, which every call rewrites.
std::string without_minutes_left(std::string sys) {
  if (sys.size() >= 111)
    sys.replace(109, 2, "..");
  return sys;
}

TEST(SpineCall, FirstCallerCreatesTheAccountFileAfterSysop) {
  Board b;
  Caller c;
  b.write_all_files(c, 0, 0); // MaxReport 0: a new caller gets no reports
  write_all(b.work + "/LEFTOVER.TXT", "from an earlier call");
  std::string sys = read_all(b.pcb + "/PCBOARD.SYS");
  std::string users = read_all(b.pcb + "/USERS");
  DoorRun r = run_door(b, {.args = {"VELMORAN.CNF", b.pcb}, .keys = "\r\r\r\r"});
  ASSERT_FALSE(r.timed_out) << r.screen;
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(account_record("SYSOP", 0, -1) + account_record("JANE DOE", 0, 0), accounts_file(b));
  EXPECT_TRUE(has(r.screen, "Please wait while I get the Manufacturer's List")) << r.screen;
  EXPECT_TRUE(has(r.screen, "Sorry BUT you have taken ALL the reports your allowed"));
  EXPECT_TRUE(has(r.screen, "Contact the SysOp if you desire additional reports"));
  EXPECT_FALSE(exists(b.work + "/LEFTOVER.TXT"));
  // The caller left normally: PCBOARD.SYS as the call left it, no log-off lines.
  EXPECT_EQ(without_minutes_left(sys), without_minutes_left(read_all(b.pcb + "/PCBOARD.SYS")));
  EXPECT_EQ(users, read_all(b.pcb + "/USERS"));
  EXPECT_TRUE(caller_log(b).empty());
  EXPECT_FALSE(exists(b.dir + "/$door.err"));
}

TEST(SpineCall, LocalCallIsTheSysop) {
  Board b;
  b.write_all_files(Caller{}, 0, -3);
  write_all(b.dir + "/VELMORAN.USR", account_record("SYSOP", 2, 2));
  write_all(b.dir + "/WELCOME", "Welcome to the test board\r\n");
  std::string sys = read_all(b.pcb + "/PCBOARD.SYS");
  DoorRun r = run_door(
      b,
      {.args = {"VELMORAN.CNF", b.pcb, "LOCAL"}, .keys = "\r\r\r\r", .env = {{"ZELDEBUG", "On"}}});
  ASSERT_FALSE(r.timed_out) << r.screen;
  EXPECT_EQ(0, r.exit_code);
  EXPECT_TRUE(has(r.screen, "Welcome to the test board")) << r.screen;
  // The caller without a name is SYSOP and finds the SYSOP record (quota used up).
  EXPECT_EQ(account_record("SYSOP", 2, 2), accounts_file(b));
  EXPECT_TRUE(has(r.screen, "Sorry BUT you have taken ALL the reports your allowed"));
  EXPECT_EQ(sys, read_all(b.pcb + "/PCBOARD.SYS")); // never read or written on a local start
  std::string debug = read_all(b.dir + "/DEBUG.OUT");
  EXPECT_TRUE(has(debug, " (Local) ")) << debug;
  EXPECT_TRUE(has(debug, "Welcome to the test board"));
}

TEST(SpineCall, CallerWithoutRecordBelowSecurityIsRefused) {
  Board b;
  b.write_all_files(Caller{}, 50, 5); // positive MaxReport, Security 50, caller level 10
  DoorRun r = run_door(b, {.args = {"VELMORAN.CNF", b.pcb}, .keys = "\r\r\r\r"});
  ASSERT_FALSE(r.timed_out) << r.screen;
  EXPECT_EQ(0, r.exit_code);
  EXPECT_TRUE(has(r.screen, "Sorry BUT the SysOp has NOT authorized access for you")) << r.screen;
  EXPECT_TRUE(has(r.screen, "Contact the SysOp if you desire access to this door"));
  EXPECT_FALSE(has(r.screen, "Manufacturer's List"));
  EXPECT_EQ(account_record("SYSOP", 0, -1), accounts_file(b));
}

TEST(SpineCall, TimeUsedUpEndsTheCallThroughTheLogOff) {
  Board b;
  Caller c;
  c.time_allowed = 0;         // the time limit ends the call at the first key wait
  b.write_all_files(c, 5, 5); // caller level 10 reaches Security 5: admitted with 5 reports
  write_all(b.work + "/LEFTOVER.TXT", "x");
  std::string sys = read_all(b.pcb + "/PCBOARD.SYS");
  DoorRun r = run_door(b, {.args = {"VELMORAN.CNF", b.pcb}, .keys = "\r\r\r\r"});
  ASSERT_FALSE(r.timed_out) << r.screen;
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(account_record("SYSOP", 0, -1) + account_record("JANE DOE", 0, 5), accounts_file(b));
  EXPECT_FALSE(exists(b.work + "/LEFTOVER.TXT"));
  std::vector<std::string> log = caller_log(b);
  ASSERT_GE(log.size(), 4u) << r.screen;
  EXPECT_EQ("      Time Limit Exceeded!", log[0]);
  EXPECT_TRUE(has(log[log.size() - 3], "      Minutes Used: "));
  EXPECT_TRUE(has(log[log.size() - 2], ")  JANE DOE Off Abnormally")) << log[log.size() - 2];
  EXPECT_EQ(std::string(62, '*'), log.back());
  EXPECT_TRUE(has(r.screen, "Thanks for calling, JANE"));
  // PCBOARD.SYS released: only its first nine bytes are kept.
  EXPECT_EQ(sys.substr(0, 9) + std::string(119, ' '), read_all(b.pcb + "/PCBOARD.SYS"));
  std::string user = read_all(b.pcb + "/USERS").substr(400, 400);
  std::time_t t = std::time(nullptr);
  char today[8];
  std::strftime(today, sizeof today, "%y%m%d", std::localtime(&t));
  EXPECT_EQ(today, user.substr(87, 6));
  EXPECT_EQ(sys.substr(56, 5), user.substr(93, 5)); // the logon time
}

TEST(SpineCall, WorkDirHoldingTheDoorsFilesIsRefused) {
  struct Case {
    const char *what;
    std::string work_dir; // "" in the file: the current directory
  } cases[] = {{"empty WorkDir", ""}, {"the board directory", "pcb"}};
  for (const Case &c : cases) {
    Board b;
    b.write_all_files(Caller{}, 0, 0);
    write_all(b.dir + "/VELMORAN.CNF", "BIOS\r\n" + c.work_dir + "\r\nVELMORAN.USR\r\n0\r\n0\r\n");
    DoorRun r = run_door(b, {.args = {"VELMORAN.CNF", b.pcb},
                             .keys = "\r\r",
                             .answers = {{"(15 second delay)", "\r"}}});
    EXPECT_EQ(99, r.exit_code) << c.what;
    EXPECT_TRUE(has(read_all(b.dir + "/$door.err"), " WorkDir must name a directory of its own"))
        << c.what;
    for (const char *kept : {"/VELMORAN.DB", "/VELMORAN.CNF", "/VELMORAN.USR", "/pcb/PCBOARD.DAT",
                             "/pcb/PCBOARD.SYS", "/pcb/USERS"})
      EXPECT_TRUE(exists(b.dir + kept)) << c.what << ": " << kept;
  }
}

TEST(SpineCall, SubdirectoryInTheWorkDirStopsTheDoor) {
  Board b;
  b.write_all_files(Caller{}, 0, 0);
  mkdir((b.work + "/SUB").c_str(), 0777);
  DoorRun r = run_door(
      b,
      {.args = {"VELMORAN.CNF", b.pcb}, .keys = "\r\r", .answers = {{"(15 second delay)", "\r"}}});
  EXPECT_EQ(99, r.exit_code);
  EXPECT_TRUE(has(read_all(b.dir + "/$door.err"), " Runtime error: 5 PC="));
  EXPECT_TRUE(exists(b.work + "/SUB"));
}

// Linux paths are longer than the 45 characters DOS names were kept in: a system
// directory and an interpreter deep in the tree still work whole.
TEST(SpineCall, LongHostPathsAreKeptWhole) {
  Board b;
  const std::string deep = b.dir + "/a-board-folder-whose-path-is-longer-than-dos-names";
  mkdir(deep.c_str(), 0777);
  b.pcb = deep + "/pcb";
  mkdir(b.pcb.c_str(), 0777);
  b.write_all_files(Caller{}, 0, 0);
  const std::string comspec = deep + "/VELMCMD";
  ASSERT_EQ(0, symlink(interpreter().c_str(), comspec.c_str()));
  ASSERT_GT(b.pcb.size(), 45u);
  ASSERT_GT(comspec.size(), 45u);
  DoorRun r = run_door(
      b, {.args = {"VELMORAN.CNF", b.pcb}, .keys = "\r\r\r\r", .env = {{"COMSPEC", comspec}}});
  ASSERT_FALSE(r.timed_out) << r.screen;
  EXPECT_EQ(0, r.exit_code) << r.screen;
  EXPECT_TRUE(has(r.screen, "Sorry BUT you have taken ALL the reports your allowed")) << r.screen;
  EXPECT_EQ(account_record("SYSOP", 0, -1) + account_record("JANE DOE", 0, 0), accounts_file(b));
  EXPECT_FALSE(exists(b.dir + "/$door.err"));
}

// A WorkDir longer than a path holds is refused at the start: cut, it would name
// a parent directory, which the door would empty.
TEST(SpineCall, WorkDirTooLongToHoldIsRefused) {
  Board b;
  b.write_all_files(Caller{}, 0, 0);
  const std::string first = b.dir + "/" + std::string(150, 'x');
  const std::string parent = first + "/" + std::string(255 - first.size() - 1, 'y');
  ASSERT_EQ(255u, parent.size());
  const std::string work = parent + "/work";
  std::filesystem::create_directories(work);
  write_all(parent + "/KEEP.ME", "a file of the parent");
  b.write_config(0, 0, work);
  DoorRun r =
      run_door(b, {.args = {"VELMORAN.CNF", b.pcb}, .answers = {{"(15 second delay)", "\r"}}});
  EXPECT_EQ(99, r.exit_code);
  EXPECT_TRUE(has(read_all(b.dir + "/$door.err"), " WorkDir is too long")) << r.screen;
  EXPECT_TRUE(exists(parent + "/KEEP.ME"));
  EXPECT_FALSE(exists(b.dir + "/VELMORAN.USR")); // refused before any account was touched
}

} // namespace
