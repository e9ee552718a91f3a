// velmoran's ways out before the caller's dialogue: the usage message, the start-up
// refusals, nobody logged in, fatal errors with $door.err, and the error trap.
#include "tests/spine_board.h"

namespace {

using namespace spine;

TEST(SpineStart, UsageWithoutParameters) {
  Board b;
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"VELMORAN.CNF"}}) {
    b.write_config(0, 0);
    unlink((b.dir + "/$door.err").c_str());
    DoorRun r = run_door(b, {.args = args, .answers = {{"(15 second delay)", "\r"}}});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(99, r.exit_code);
    EXPECT_TRUE(has(r.screen, "Usage:   PROGRAM CONFIG_FILE SYSTEM_DIR [LOCAL]")) << r.screen;
    EXPECT_TRUE(has(r.screen, "Example: zelbrim zelbrim.cnf c:\\pcb2 LOCAL"));
    EXPECT_TRUE(has(read_all(b.dir + "/$door.err"), "\r\n Error:  Invalid command parameters\r\n"));
    EXPECT_LT(r.seconds, 10) << "a key cuts the 15-second wait short";
  }
}

TEST(SpineStart, MissingConfigurationIsAnIoErrorBeforeAnythingIsRead) {
  Board b;
  b.write_all_files(Caller{});
  unlink((b.dir + "/VELMORAN.CNF").c_str());
  std::string sys = read_all(b.pcb + "/PCBOARD.SYS");
  DoorRun r = run_door(b, {.args = {"VELMORAN.CNF", b.pcb}, .keys = "\r"});
  EXPECT_EQ(2, r.exit_code);
  EXPECT_FALSE(exists(b.dir + "/$door.err"));
  EXPECT_EQ(sys, read_all(b.pcb + "/PCBOARD.SYS"));
}

TEST(SpineStart, NobodyLoggedInEndsWithZero) {
  Board b;
  Caller c;
  c.record = -1;
  b.write_all_files(c);
  write_all(b.pcb + "/$DOOR.BAT", "door\r\n");
  std::string sys = read_all(b.pcb + "/PCBOARD.SYS");
  DoorRun r = run_door(b, {.args = {"VELMORAN.CNF", b.pcb}, .keys = "\r"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_TRUE(has(r.screen, "User not logged in or Invalid PCBOARD.SYS!"));
  EXPECT_FALSE(exists(b.dir + "/$door.err"));
  EXPECT_FALSE(exists(b.pcb + "/$DOOR.BAT"));
  EXPECT_FALSE(exists(b.pcb + "/CALLER"));
  EXPECT_EQ(sys, read_all(b.pcb + "/PCBOARD.SYS"));
}

TEST(SpineStart, TheThreeStartUpRefusals) {
  struct Case {
    const char *what;
    std::map<std::string, std::string> env;
    bool database;
    const char *line1, *line2;
  } cases[] = {
      {"no COMSPEC",
       {{"COMSPEC", "\x01"}},
       true,
       "Error ******  Velmoran could not find \"COMSPEC\" environment",
       "Notify SysOp"},
      {"no database", {}, false, "Error ***** Velmoran Database file missing", "Notify Sysop"},
      {"COMSPEC names nothing",
       {{"COMSPEC", "/nonexistent/velmcmd"}},
       true,
       "Error ***** Velmoran could not find \"/nonexistent/velmcmd\"",
       "Notify Sysop"},
  };
  for (const Case &c : cases) {
    Board b;
    b.write_all_files(Caller{});
    if (!c.database)
      unlink((b.dir + "/VELMORAN.DB").c_str());
    std::string sys = read_all(b.pcb + "/PCBOARD.SYS");
    std::string users = read_all(b.pcb + "/USERS");
    DoorRun r = run_door(b, {.args = {"VELMORAN.CNF", b.pcb}, .keys = "\r", .env = c.env});
    ASSERT_FALSE(r.timed_out) << c.what;
    EXPECT_EQ(1, r.exit_code) << c.what;
    EXPECT_TRUE(has(r.screen, c.line1)) << c.what << "\n" << r.screen;
    EXPECT_TRUE(has(r.screen, c.line2)) << c.what;
    // Ended without runtime_exit: nothing written back, no account file, no log-off.
    EXPECT_EQ(sys, read_all(b.pcb + "/PCBOARD.SYS")) << c.what;
    EXPECT_EQ(users, read_all(b.pcb + "/USERS")) << c.what;
    EXPECT_FALSE(exists(b.dir + "/VELMORAN.USR")) << c.what;
    EXPECT_FALSE(exists(b.dir + "/$door.err")) << c.what;
  }
}

TEST(SpineStart, MissingPcboardDatIsFatal) {
  Board b;
  b.write_all_files(Caller{});
  unlink((b.pcb + "/PCBOARD.DAT").c_str());
  std::string sys = read_all(b.pcb + "/PCBOARD.SYS");
  DoorRun r =
      run_door(b, {.args = {"VELMORAN.CNF", b.pcb}, .answers = {{"(15 second delay)", "\r"}}});
  EXPECT_EQ(99, r.exit_code);
  EXPECT_LT(r.seconds, 10) << "a key cuts the 15-second wait short";
  std::string err = read_all(b.dir + "/$door.err");
  EXPECT_TRUE(has(err, " Zelbrim ")) << err;
  EXPECT_TRUE(has(err, "\r\n Error: Can't open: " + b.pcb + "\\PCBOARD.DAT\r\n")) << err;
  // No entry code: $DOOR.BAT is rewritten to take the board back to its directory
  // (a Linux directory: no drive line, the whole path).
  EXPECT_EQ("cd " + b.pcb + "\r\n%1\r\n", read_all(b.pcb + "/$DOOR.BAT"));
  EXPECT_FALSE(exists(b.pcb + "/CALLER")); // the caller log's name is not known yet
  EXPECT_EQ(sys, read_all(b.pcb + "/PCBOARD.SYS"));
}

TEST(SpineStart, LocalOnlyAsTheLastParameterInUpperCase) {
  struct Case {
    std::vector<std::string> args;
    int exit_code; // with no PCBOARD.SYS: only a local start gets past it
  } cases[] = {
      {{"VELMORAN.CNF", "pcb", "LOCAL"}, 0},
      {{"VELMORAN.CNF", "pcb", "local"}, 99},
      {{"VELMORAN.CNF", "pcb", "LOCAL", "X"}, 99},
  };
  for (const Case &c : cases) {
    Board b;
    b.write_all_files(Caller{});
    write_all(b.dir + "/VELMORAN.USR", account_record("SYSOP", 0, 0));
    unlink((b.pcb + "/PCBOARD.SYS").c_str());
    // A fatal start waits at "(15 second delay)"; a key there cuts it short. It is the
    // only key typed then: one sent ahead would end the door before that answer is
    // written, and the answer would go to a FIFO nobody reads any more.
    Options o{.args = c.args};
    if (c.exit_code == 99)
      o.answers = {{"(15 second delay)", "\r"}};
    else
      o.keys = "\r\r\r\r";
    DoorRun r = run_door(b, o);
    EXPECT_EQ(c.exit_code, r.exit_code) << c.args.back() << "\n" << r.screen;
  }
}

TEST(SpineStart, FatalSignalBecomesARuntimeError) {
  Board b;
  b.write_all_files(Caller{});
  bool prompt_seen = false, delay_seen = false;
  DoorRun r = run_door(b, {.args = {"VELMORAN.CNF", b.pcb}, .during = [&](pid_t pid, int keys) {
                             prompt_seen = wait_for_screen(b, "Press (Enter) to continue: ");
                             kill(pid, SIGSEGV);
                             delay_seen = wait_for_screen(b, "(15 second delay) Press (Enter): ");
                             EXPECT_EQ(1, write(keys, "\r", 1));
                           }});
  EXPECT_TRUE(prompt_seen);
  EXPECT_TRUE(delay_seen);
  EXPECT_EQ(99, r.exit_code);
  EXPECT_LT(r.seconds, 10) << "a key cuts the 15-second wait short";
  std::string err = read_all(b.dir + "/$door.err");
  EXPECT_TRUE(has(err, " Velmoran ")) << err;
  EXPECT_TRUE(has(err, "\r\n Runtime error: 216 PC=0000:0000\r\n")) << err;
  std::vector<std::string> log = caller_log(b);
  ASSERT_EQ(1u, log.size());
  EXPECT_EQ("      Runtime error: 216 PC=0000:0000", log[0]);
  EXPECT_FALSE(exists(b.dir + "/VELMORAN.USR")); // stopped before the account was settled
}

} // namespace
