// Tests of the runtime's frame: command-line values, the interface line, a local
// start, the exit write-back and log-off, fatal errors, the error trap, the debug log.
#include "runtime/startup.h"

#include "common/dos_file.h"
#include "common/io_error.h"
#include "common/pcboard_records.h"
#include "common/waits.h"
#include "platform/clock/clock.h"
#include "platform/port/endpoint.h"
#include "platform/screen/local_screen.h"
#include "runtime/call_values.h"
#include "runtime/core/call_state.h"
#include "runtime/core/pcboard_io.h"
#include "runtime/core/port.h"
#include "runtime/debug_log.h"
#include "runtime/display.h"
#include "runtime/input.h"
#include "runtime/pcboard_files.h"
#include "runtime/runtime_reset.h"
#include "tests/support/board.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using pcboard_io::pcb_sys;
using pcboard_io::pcb_user;

using test_support::exists;
using test_support::read_file;
using test_support::write_file;

class Startup : public ::testing::Test {
protected:
  endpoint::FakeEndpoint fake_line;
  void SetUp() override {
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(chdir(dir.c_str()), 0);
    unsetenv("ZELDEBUG");
    pc_clock::set_clock(&clock);
    local_screen::init_model_only();
    runtime_reset::reset_all();
    // A remote start opens no real line: the caller is on a fake one.
    port::attach_endpoint(&fake_line);
  }
  void TearDown() override {
    port::attach_endpoint(nullptr);
    pc_clock::set_clock(nullptr);
  }

  void init(std::vector<const char *> args) {
    args.insert(args.begin(), "velmoran");
    startup::runtime_init(int(args.size()), args.data());
  }

  // The fixture board with the caller JANE DOE in USERS record 2, on at 11:50 with 60
  // minutes and 2 credit minutes; PCBOARD.DAT's local graphics as given, and given
  // PCBOARD.DAT lines (1-based) in place of the board's.
  void write_board(bool local_graphics = false, std::map<int, std::string> dat_lines = {}) {
    dat_lines.try_emplace(5, local_graphics ? "-1" : " 0");
    board.write_dat(dat_lines);
    board.write_users({{"SYSOP", 100}, {"JANE DOE", 10}});
    board.write_sys({.connect = "2400",
                     .record = 2,
                     .first = "JANE",
                     .full = "JANE DOE",
                     .time_allowed = 60,
                     .logon_minute = 11 * 60 + 50,
                     .credit_minutes = 2});
    write_file(dir + "/VELMORAN.CNF", "BIOS\r\n");
  }

  test_support::Board board{"velm-start"};
  std::string dir = board.dir, pcb = board.pcb;
  pc_clock::FakeClock clock; // 06-15-94 12:00
};

TEST_F(Startup, CommandLineValues) {
  setenv("COMSPEC", "/bin/velmcmd", 1);
  struct Case {
    std::vector<const char *> args;
    const char *config, *system_dir;
    char entry;
  } cases[] = {
      {{"DOOR.CNF", "C:\\"}, "DOOR.CNF", "C:", '-'},
      {{"DOOR.CNF", "pcb"}, "DOOR.CNF", "pcb", '-'}, // a relative directory, not a root
      {{"DOOR.CNF", "C:\\PCB", "Xyz"}, "DOOR.CNF", "C:\\PCB", 'X'},
      {{"DOOR.CNF", "C:\\PCB", ""}, "DOOR.CNF", "C:\\PCB", '-'},
      {{"A", "/srv/pcb", "-", "LOCAL"}, "A", "/srv/pcb", '-'},
      {{}, "", "", '-'},
  };
  for (const Case &c : cases) {
    init(c.args);
    EXPECT_EQ(c.config, call_values::config_file_name);
    EXPECT_EQ(c.system_dir, call_values::system_dir);
    EXPECT_EQ(c.entry, call_values::entry_code);
  }
  init({"DOOR.CNF", "C:\\"});
  EXPECT_EQ("C:\\PCBOARD.SYS", call_values::pcboard_sys_name);
  EXPECT_EQ("C:\\$DOOR.BAT", call_values::door_batch_name);
  EXPECT_EQ("/bin/velmcmd", call_values::comspec);
  EXPECT_EQ(2, startup::param_count());
}

TEST_F(Startup, InterfaceLine) {
  struct Case {
    const char *line;
    bool local, bios, standard;
  } cases[] = {{"Internal", false, false, true}, {"HUB", false, false, true},
               {"port", false, true, false},     {"BIOS", false, true, true},
               {"Internal", true, true, true},   {"", false, true, true}};
  for (const Case &c : cases) {
    write_file(dir + "/VELMORAN.CNF", std::string(c.line) + "\r\nwork\r\n");
    init({"VELMORAN.CNF", pcb.c_str()});
    call_state::local_caller = c.local;
    startup::read_interface_line();
    EXPECT_EQ(c.bios, call_state::bios_driver) << c.line;
    EXPECT_EQ(c.standard, call_state::standard_interface) << c.line;
  }
  EXPECT_EQ(dir, call_values::start_dir);
  init({"NONE", pcb.c_str()}); // no configuration file is opened at all
  startup::read_interface_line();
  EXPECT_TRUE(call_state::bios_driver);
}

TEST_F(Startup, LocalStart) {
  write_board(true);
  setenv("ZELDEBUG", "oN", 1);
  init({"VELMORAN.CNF", pcb.c_str(), "LOCAL"});
  startup::runtime_start();
  EXPECT_TRUE(call_values::local_start);
  EXPECT_EQ('K', call_values::entry_code);
  EXPECT_EQ("Local", call_values::baud_text);
  EXPECT_EQ("SYSOP", call_values::caller_name); // not PCBOARD.SYS's name: it is not read
  EXPECT_EQ("SYSOP", call_values::caller_first_name);
  EXPECT_EQ(1, pcb_sys.user_record_number);
  EXPECT_EQ(120, pcb_sys.time_allowed);
  EXPECT_EQ(720, pcb_sys.logon_minute);
  EXPECT_EQ("12:00", pcb_sys.logon_time.trimmed());
  EXPECT_TRUE(call_values::ansi_enabled); // local graphics on in PCBOARD.DAT
  EXPECT_EQ('Y', pcb_sys.graphics_mode);
  EXPECT_TRUE(call_values::debug_enabled);
  debug_log::close();
  EXPECT_EQ("06-15-94 12:00 (Local) SYSOP\r\n", read_file(dir + "/DEBUG.OUT"));
}

TEST_F(Startup, LocalExitWritesTheUserRecordButNotPcboardSys) {
  write_board();
  std::string sys_before = read_file(pcb + "/PCBOARD.SYS");
  init({"VELMORAN.CNF", pcb.c_str(), "LOCAL"});
  startup::runtime_start();
  pcb_user.times_on = 0x4141;
  EXPECT_EXIT(startup::runtime_exit(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ("AA", read_file(pcb + "/USERS").substr(108, 2)); // record 1
  EXPECT_EQ(sys_before, read_file(pcb + "/PCBOARD.SYS"));
  EXPECT_FALSE(exists(pcb + "/CALLER"));
}

TEST_F(Startup, NormalExitWritesPcboardSysAsTheCallLeftIt) {
  write_board();
  init({"VELMORAN.CNF", pcb.c_str()});
  startup::runtime_start();
  EXPECT_EQ("JANE DOE", call_values::caller_name);
  pcb_sys.credit_minutes = 9;
  EXPECT_EXIT(startup::runtime_exit(), ::testing::ExitedWithCode(0), "");
  std::string sys = read_file(pcb + "/PCBOARD.SYS");
  EXPECT_EQ(9, sys[78]);
  EXPECT_EQ("JANE DOE", sys.substr(84, 8));
  EXPECT_FALSE(exists(pcb + "/CALLER")); // nothing logged when the caller leaves normally
}

// The caller's line gathers what is sent, as the real one does. The door must put it on
// the line before every sleep, timed or for a key, also with no sysop terminal.
TEST_F(Startup, EveryWaitFindsWhatWasSentOnTheLine) {
  struct WatchingClock : pc_clock::FakeClock {
    endpoint::FakeEndpoint *line = nullptr;
    int waits_with_bytes_held = 0;
    int wait(int ms, const int *fds, int n) override {
      if (!line->held.empty())
        ++waits_with_bytes_held;
      if (waited_ms >= 3000 && line->received.empty())
        line->received = "k"; // the caller answers after three seconds
      return pc_clock::FakeClock::wait(ms, fds, n);
    }
  } watching;
  watching.set({1994, 6, 15}, {12, 0, 0, 0});
  watching.line = &fake_line;
  write_board();
  init({"VELMORAN.CNF", pcb.c_str()});
  startup::runtime_start();
  pc_clock::set_clock(&watching);
  fake_line.holds = true;

  display::display_text("Please wait");
  util::delay_ms(2000);
  EXPECT_NE(fake_line.sent.find("Please wait"), std::string::npos);
  display::display_text("Press a key: ");
  EXPECT_EQ(input::get_key(), 'k');
  EXPECT_NE(fake_line.sent.find("Press a key: "), std::string::npos);
  EXPECT_GT(watching.wait_calls, 2);
  EXPECT_EQ(watching.waits_with_bytes_held, 0);
  pc_clock::set_clock(&clock);
}

TEST_F(Startup, LostCallLogsOffAndReleasesPcboardSys) {
  write_board();
  init({"VELMORAN.CNF", pcb.c_str()});
  startup::runtime_start();
  clock.advance(7 * 60 * 1000); // 12:07: 17 minutes since the 11:50 logon
  call_state::call_lost = true;
  EXPECT_EXIT(startup::runtime_exit(), ::testing::ExitedWithCode(0), "");
  std::string log = read_file(pcb + "/CALLER");
  ASSERT_EQ(3u * 64, log.size());
  EXPECT_EQ(pcboard_io::caller_log_record("      Minutes Used: 17"), log.substr(0, 64));
  EXPECT_EQ(pcboard_io::caller_log_record("06-15-94 (12:07)  JANE DOE Off Abnormally"),
            log.substr(64, 64));
  EXPECT_EQ(pcboard_io::caller_log_record(std::string(62, '*')), log.substr(128, 64));
  std::string sys = read_file(pcb + "/PCBOARD.SYS");
  EXPECT_EQ("-1", sys.substr(0, 2));
  EXPECT_EQ(std::string(119, ' '), sys.substr(9));
  std::string user = read_file(pcb + "/USERS").substr(400, 400);
  EXPECT_EQ("940615", user.substr(87, 6));
  EXPECT_EQ("11:50", user.substr(93, 5));
  EXPECT_EQ(15, user[183]); // 17 minutes less the 2 credit minutes
}

// A call the runtime ended (a time-out) is still on the line and sees the log-off
// file; when the carrier has gone the file is skipped, the rest still goes out.
TEST_F(Startup, LogOffFileIsShownWhileTheLineIsUp) {
  write_board(false, {{47, pcb + "/LOGOFF"}});
  write_file(pcb + "/LOGOFF", ";Goodbye from the board\r\n");
  init({"VELMORAN.CNF", pcb.c_str()});
  endpoint::FakeEndpoint line;
  port::attach_endpoint(&line);
  startup::runtime_start();
  for (bool carrier : {true, false}) {
    line = {};
    line.carrier = carrier;
    call_state::call_lost = true;
    call_state::carrier_watch_off = false;
    startup::show_logoff();
    EXPECT_EQ(carrier, line.sent.find(" Goodbye from the board\r\n") != std::string::npos)
        << carrier << line.sent;
    EXPECT_NE(line.sent.find("Thanks for calling, JANE"), std::string::npos) << carrier;
  }
  port::attach_endpoint(nullptr);
}

TEST_F(Startup, LostCallOnANodeWithTheEventDue) {
  // Node 3; an event at 12:05 that never shortens the call, due at the 12:07 log-off.
  write_board(false, {{90, "-1"}, {91, "3"}, {112, "-1"}, {113, "12:05"}, {114, "0"}, {116, "-1"}});
  write_file(pcb + "/EVENT.SYS", "event batch\r\n");
  init({"VELMORAN.CNF", pcb.c_str(), "g"}); // the BBS's entry code for a timed log-off
  startup::runtime_start();
  clock.advance(7 * 60 * 1000);
  call_state::call_lost = true;
  EXPECT_EXIT(startup::runtime_exit(), ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(exists(pcb + "/CALLER"));
  std::string log = read_file(pcb + "/CALLER3");
  ASSERT_EQ(5u * 64, log.size());
  const std::string stars = pcboard_io::caller_log_record(std::string(62, '*'));
  EXPECT_EQ(pcboard_io::caller_log_record("06-15-94 (12:07) (3) JANE DOE Off Automatically") +
                stars + pcboard_io::caller_log_record("      Scheduled Event ran at 12:07") + stars,
            log.substr(64));
  EXPECT_FALSE(exists(pcb + "/EVENT.SYS"));
  EXPECT_EQ("event batch\r\n", read_file(pcb + "/EVENT.BAT"));
}

TEST_F(Startup, FatalErrorTellsARemoteCallerOnly) {
  for (bool local : {false, true}) {
    init({"VELMORAN.CNF", pcb.c_str(), "N"});
    call_state::local_caller = local;
    setenv("ZELDEBUG", "ON", 1); // the debug log keeps what the caller was sent
    unlink((dir + "/DEBUG.OUT").c_str());
    call_values::debug_log_name = "DEBUG.OUT";
    debug_log::open();
    EXPECT_EXIT(startup::fatal_error("Broken"), ::testing::ExitedWithCode(99), "");
    debug_log::close();
    std::string sent = read_file(dir + "/DEBUG.OUT");
    EXPECT_NE(std::string::npos, sent.find("Broken\r\n")) << local;
    EXPECT_EQ(!local, sent.find("Fatal Error!  Returning to system...\r\n") != std::string::npos)
        << local;
  }
}

TEST_F(Startup, UsageWithTooFewParameters) {
  init({"ONLY.CNF"});
  // No system directory: no $DOOR.BAT is written (its name would be the root's).
  ASSERT_EQ("\\$DOOR.BAT", call_values::door_batch_name);
  call_values::door_batch_name = dir + "/$DOOR.BAT";
  EXPECT_EXIT(startup::runtime_start(), ::testing::ExitedWithCode(99), "");
  std::string err = read_file(dir + "/$door.err");
  EXPECT_NE(std::string::npos, err.find(" Zelbrim " + std::string(call_values::version_text)));
  EXPECT_NE(std::string::npos, err.find("\r\n Error:  Invalid command parameters\r\n"));
  EXPECT_FALSE(exists(dir + "/$DOOR.BAT"));
}

TEST_F(Startup, FatalErrorRecordsAndRewritesTheDoorBatch) {
  setenv("VELMORAN_DRIVE_C", dir.c_str(), 1);
  mkdir((dir + "/PCB").c_str(), 0777);
  write_file(dir + "/$door.err", "earlier\r\n");
  init({"VELMORAN.CNF", "C:\\PCB"});
  pcboard_io::pcb_dat.caller_log_path = dir + "/CALLER";
  pcb_sys.logon_minute = 720; // a call with time left
  pcb_sys.time_allowed = 60;
  pcb_sys.minute_adjustment = pcb_sys.conference_add_time = pcb_sys.credit_minutes = 0;
  EXPECT_EXIT(startup::fatal_error("Something broke"), ::testing::ExitedWithCode(99), "");
  EXPECT_EQ("earlier\r\n06-15-94 12:00 Zelvane " + std::string(call_values::version_text) +
                "\r\n Something broke\r\n",
            read_file(dir + "/$door.err"));
  EXPECT_EQ("C:\r\ncd \\PCB\r\n%1\r\n", read_file(dir + "/PCB/$DOOR.BAT"));
  EXPECT_EQ(pcboard_io::caller_log_record("      Something broke"), read_file(dir + "/CALLER"));
}

TEST_F(Startup, FatalErrorLeavesTheBatchAloneWithAnEntryCode) {
  init({"VELMORAN.CNF", pcb.c_str(), "N"});
  EXPECT_EXIT(startup::fatal_error("x"), ::testing::ExitedWithCode(99), "");
  EXPECT_FALSE(exists(pcb + "/$DOOR.BAT"));
  EXPECT_TRUE(exists(dir + "/$door.err"));
}

TEST_F(Startup, RuntimeErrorText) {
  EXPECT_EQ("Runtime error: 200 PC=0000:1A2F", startup::runtime_error_text(200, 0, 0x1a2f));
  EXPECT_EQ("Runtime error: 5 PC=FFFF:0001", startup::runtime_error_text(5, 0xffff, 1));
}

TEST_F(Startup, TrapTurnsSignalsAndIoErrorsIntoFatalErrors) {
  write_board();
  init({"VELMORAN.CNF", pcb.c_str(), "LOCAL"});
  startup::runtime_start();
  EXPECT_EXIT(std::raise(SIGFPE), ::testing::ExitedWithCode(99), "");
  EXPECT_NE(std::string::npos, read_file(dir + "/$door.err").find(" Runtime error: 200 PC="));
  EXPECT_EXIT(io_error::raise(5, "WORK\\A.0"), ::testing::ExitedWithCode(99), "");
  EXPECT_NE(std::string::npos, read_file(dir + "/$door.err").find(" Runtime error: 5 PC="));
}

TEST_F(Startup, DebugLogAppends) {
  init({"VELMORAN.CNF", pcb.c_str()});
  call_values::debug_log_name = "DEBUG3.OUT";
  debug_log::write("dropped while closed");
  debug_log::open();
  debug_log::write("one");
  debug_log::close();
  debug_log::close(); // closing twice is harmless
  debug_log::open();
  debug_log::write(" two");
  debug_log::close();
  EXPECT_EQ("one two", read_file(dir + "/DEBUG3.OUT"));
}

// On a real start the file layer's failure line is a local notice on the BIOS writer,
// CR LF ended; after the console's shutdown it no longer lands on the screen.
TEST_F(Startup, FileLayerMessagesAreLocalNoticesWhileTheConsoleRuns) {
  setenv("TERM", "dumb", 1); // never the developer's terminal, even when run by hand
  unsetenv("VELMORAN_SCREEN_DUMP");
  unsetenv("VELMORAN_LOCAL_KEYS");
  local_screen::init();
  init({"VELMORAN.CNF", pcb.c_str()});
  local_screen::set_cursor(1, 10);
  EXPECT_EQ(dos_file::dos_create(dir + "/nodir/x.txt"), -1);
  EXPECT_EQ(local_screen::row_text(10).substr(0, 29 + dir.size() + 12),
            "DOS error [dir not found] on " + dir + "/nodir/x.txt");
  EXPECT_EQ(local_screen::cursor_column(), 1);
  EXPECT_EQ(local_screen::cursor_row(), 11);
  local_screen::shutdown();
  EXPECT_EQ(dos_file::dos_create(dir + "/nodir/y.txt"), -1);
  EXPECT_EQ(local_screen::row_text(11), std::string(80, ' '));
}

} // namespace
