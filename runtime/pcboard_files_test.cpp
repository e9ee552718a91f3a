// Tests of PCBoard's files: the record layouts, the PCBOARD.DAT reading kinds, the
// start-up reads and exit writes, the caller log (with two writers) and the printer copy.
#include "runtime/pcboard_files.h"

#include "common/pcboard_records.h"
#include "platform/clock/clock.h"
#include "platform/screen/local_screen.h"
#include "runtime/call_values.h"
#include "runtime/core/call_state.h"
#include "runtime/core/pcboard_io.h"
#include "runtime/display.h"
#include "runtime/runtime_reset.h"
#include "runtime/startup.h"
#include "tests/support/board.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace pcboard_files;
using namespace pcboard_records;
using pcboard_io::caller_log_record;
using pcboard_io::pcb_dat;
using pcboard_io::pcb_sys;
using pcboard_io::pcb_user;
using pcboard_io::print_text;
using pcboard_io::printer_text;

using test_support::read_file;
using test_support::write_file;

class PcboardFiles : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(chdir(dir.c_str()), 0);
    pc_clock::set_clock(&clock);
    local_screen::init_model_only();
    runtime_reset::reset_all();
    const char *argv[] = {"velmoran", "VELMORAN.CNF", dir.c_str()};
    startup::runtime_init(3, argv);
  }
  void TearDown() override { pc_clock::set_clock(nullptr); }

  // The fixture board's PCBOARD.DAT in the system folder, some lines given.
  std::string dat(const std::map<int, std::string> &given = {},
                  const test_support::DatShape &shape = {}) const {
    return test_support::pcboard_dat(dir, given, shape);
  }
  void write_dat(const std::map<int, std::string> &given,
                 const test_support::DatShape &shape = {}) const {
    scratch.put("PCBOARD.DAT", dat(given, shape));
  }
  std::string screen() { return local_screen::screen_text(); }

  test_support::ScratchDir scratch{"velm-pcb"};
  std::string dir = scratch.root;
  pc_clock::FakeClock clock;
};

// ---- Start values ----

TEST_F(PcboardFiles, StartValuesOfTheRecords) {
  std::uint8_t b[pcb_sys_size];
  encode_pcb_sys(pcb_sys, b);
  std::string s(reinterpret_cast<char *>(b), pcb_sys_size);
  std::string want(pcb_sys_size, ' ');
  want.replace(0, 2, "-1").replace(13, 5, "19200").replace(18, 5, "Local");
  EXPECT_EQ(want, s);
  std::uint8_t u[pcb_user_size];
  encode_pcb_user(pcb_user, u);
  EXPECT_EQ(std::string(pcb_user_size, '\0'), std::string(reinterpret_cast<char *>(u), 400));
}

// ---- PCBOARD.DAT ----

TEST_F(PcboardFiles, DatReadingKinds) {
  write_dat({{2, "SYSOP NAME"},
             {5, "y"},
             {29, "C:\\PCB\\USERS"},
             {30, "C:\\PCB\\CALLER"},
             {47, "# not a comment here"},
             {52, "COM2"},
             {61, "-1"},
             {71, "Yes"},
             {89, "-1"},
             {90, "-1"},
             {91, "3"},
             {96, ".ZIPPED"},
             {97, "macro one"},
             {106, "macro ten"},
             {108, "12 conferences"},
             {110, "37"},
             {111, "0"},
             {112, " 0"},
             {113, "23:30"},
             {114, "70000"}, // low 16 bits of 70000: 4464
             {119, "2"}});
  call_state::local_caller = false;
  read_pcboard_dat();
  EXPECT_EQ("SYSOP NAME", pcb_dat.sysop_name);
  EXPECT_FALSE(pcb_dat.local_graphics); // lower-case y is false
  EXPECT_EQ("C:\\PCB\\USERS", pcb_dat.users_path);
  EXPECT_EQ("C:\\PCB\\CALLER3", pcb_dat.caller_log_path); // node id appended
  EXPECT_EQ("# not a comment here", pcb_dat.logoff_file); // a string takes the next line
  EXPECT_EQ(1, call_state::com_port_index);
  EXPECT_TRUE(pcb_dat.offhook_at_logoff);
  EXPECT_TRUE(pcb_dat.eight_bit_input);
  EXPECT_EQ(1, pcb_dat.keyboard_timeout); // "-1" reads as 1
  EXPECT_TRUE(pcb_dat.node_flag);
  EXPECT_EQ(".ZIP", pcb_dat.archive_extension);
  EXPECT_EQ("macro one", pcb_dat.sysop_macros[0]);
  EXPECT_EQ("macro ten", pcb_dat.sysop_macros[9]);
  EXPECT_EQ(12, pcb_dat.conference_count);
  EXPECT_EQ("0;37", default_colour_entry());
  EXPECT_FALSE(pcb_dat.event_active);
  EXPECT_EQ("23:30", pcb_dat.event_time);
  EXPECT_EQ(4464, pcb_dat.event_margin);
  EXPECT_EQ("2", pcb_dat.printer_port);
  EXPECT_EQ(std::string::npos, screen().find("DOOR not tested"));
}

TEST_F(PcboardFiles, DatPortLine) {
  struct Case {
    const char *line;
    bool local;
    int index;
  } cases[] = {{"COM1", false, 0}, {"COM2", false, 1}, {"NONE", false, -1}, {"COM2", true, -1}};
  for (const Case &c : cases) {
    write_dat({{52, c.line}});
    call_state::local_caller = c.local;
    read_pcboard_dat();
    EXPECT_EQ(c.index, call_state::com_port_index) << c.line << " local " << c.local;
  }
}

TEST_F(PcboardFiles, DatCommentLinesAreSkippedWhereTheSkipReaderReads) {
  // A comment ahead of the version line, and comments ahead of line 52 and line 113.
  write_dat({{2, "SYSOP"}, {52, "COM2"}, {113, "01:15"}},
            {.comments = {{1, {"# comment"}}, {52, {"#one", "#two"}}, {113, {"#one", "#two"}}}});
  call_state::local_caller = false;
  read_pcboard_dat();
  EXPECT_EQ(std::string::npos, screen().find("DOOR not tested"));
  EXPECT_EQ("SYSOP", pcb_dat.sysop_name);
  EXPECT_EQ(1, call_state::com_port_index);
  EXPECT_EQ("01:15", pcb_dat.event_time);
}

TEST_F(PcboardFiles, DatOfAnotherVersionWarnsAndGoesOn) {
  write_dat({{1, "*** PCBoard Version 15.0 data file ***"}}, {.lines = 2}); // then THE SYSOP
  read_pcboard_dat();
  EXPECT_NE(std::string::npos, screen().find("DOOR not tested with this version of PCBoard!"));
  EXPECT_NE(std::string::npos, screen().find("Expected: *** PCBoard Version 14.0 data file ***"));
  EXPECT_GE(clock.waited_ms, 2000);
  EXPECT_EQ("THE SYSOP", pcb_dat.sysop_name);
  // Past the end of the file every line reads as an empty one.
  EXPECT_EQ("", pcb_dat.users_path);
  EXPECT_EQ(0, pcb_dat.keyboard_timeout);
  EXPECT_FALSE(pcb_dat.node_flag);
}

TEST_F(PcboardFiles, DatLongLineCountsAsPieces) {
  // A 300-character line 2 is two lines: its first 255 characters (cut to 254 as a
  // string) and the rest, which takes the place of line 3; line 5 is then the file's 4.
  write_dat({{2, std::string(300, 'x')}, {3, "line3"}, {4, "Y"}, {5, "line5"}}, {.lines = 5});
  read_pcboard_dat();
  EXPECT_EQ(std::string(254, 'x'), pcb_dat.sysop_name);
  EXPECT_TRUE(pcb_dat.local_graphics);
}

TEST_F(PcboardFiles, DefaultColourIsOnlyEverAColourCode) {
  // A file that ends (or meets its Ctrl-Z end mark) before the colour lines gives
  // them as empty lines; bytes other than digits and ';' are left out of a code.
  struct Case {
    const char *what;
    std::string dat;
    const char *entry;
  } cases[] = {
      {"whole file", dat(), "0;37"}, // the board's: colour 37 on line 110, 0 on 111
      {"ends at line 100", dat({}, {.lines = 100}), ";"},
      {"end mark after line 109", dat({}, {.lines = 109}) + "\x1a" + dat(), ";"},
      {"junk in the lines", dat({{110, "3x7 \x1b"}, {111, " 1m"}}, {.lines = 111}), "1;37"},
  };
  for (const Case &c : cases) {
    scratch.put("PCBOARD.DAT", c.dat);
    read_pcboard_dat();
    EXPECT_EQ(c.entry, default_colour_entry()) << c.what;
    EXPECT_EQ(c.entry, display::colour_table[0]) << c.what;
  }
  // The empty-line value for every reading kind past the end.
  write_dat({}, {.lines = 20});
  read_pcboard_dat();
  EXPECT_EQ("", pcb_dat.sysop_macros[0]);
  EXPECT_EQ("", pcb_dat.event_time);
  EXPECT_EQ("", pcb_dat.archive_extension);
}

// ---- Start-up reads and exit writes ----

// The fixture board's PCBOARD.SYS for MARY SMITH, on at 12:00 with ANSI graphics.
std::string sys_bytes(const std::string &connect, int record) {
  return test_support::pcboard_sys({.connect = connect,
                                    .record = record,
                                    .first = "MARY",
                                    .full = "MARY SMITH",
                                    .logon_minute = 12 * 60,
                                    .graphics = 'Y'});
}

// USERS with the sysop in record 1 and MARY SMITH (security 30) in record 2, every
// byte no field sets an 'a'.
std::string users_bytes() {
  return test_support::users_file({{"SYSOP", 100, 23, 'a'}, {"MARY SMITH", 30, 23, 'a'}});
}

TEST_F(PcboardFiles, ReadPcboardSysSetsTheCallerValues) {
  scratch.put("PCBOARD.SYS", sys_bytes("9600", 1));
  read_pcboard_sys();
  EXPECT_FALSE(call_state::local_caller);
  EXPECT_EQ("9600", call_values::baud_text);
  EXPECT_TRUE(call_values::ansi_enabled);
  EXPECT_EQ("MARY", call_values::caller_first_name);

  scratch.put("PCBOARD.SYS", sys_bytes("Local", 1).substr(0, 30)); // a short file
  read_pcboard_sys();
  EXPECT_TRUE(call_state::local_caller);
  EXPECT_EQ("MARY SMITH", pcb_sys.full_name.trimmed()); // kept from before
}

TEST_F(PcboardFiles, NobodyLoggedInEndsWithZeroAndRemovesTheDoorBatch) {
  scratch.put("PCBOARD.SYS", sys_bytes("2400", -1));
  write_file(dir + "/$DOOR.BAT", "x");
  EXPECT_EXIT(read_pcboard_sys(), ::testing::ExitedWithCode(0), "");
  EXPECT_NE(0, access((dir + "/$DOOR.BAT").c_str(), F_OK));
  EXPECT_NE(0, access((dir + "/$door.err").c_str(), F_OK));
  // With an entry code other than '-', 'N' or 'R' the batch file stays.
  write_file(dir + "/$DOOR.BAT", "x");
  call_values::entry_code = 'g';
  EXPECT_EXIT(read_pcboard_sys(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(0, access((dir + "/$DOOR.BAT").c_str(), F_OK));
}

TEST_F(PcboardFiles, CallerWithoutANameIsNobodyLoggedIn) {
  // Only a local start runs as the sysop: a PCBOARD.SYS with a valid record number
  // but a blank full name ends as one that names nobody, whether the caller came in
  // on the line or sits at the keyboard.
  struct Case {
    const char *what;
    std::string sys;
  } cases[] = {
      {"61-byte file", sys_bytes("9600", 1).substr(0, 61)},
      {"spaces", sys_bytes("9600", 1).replace(84, 25, std::string(25, ' '))},
      {"control bytes", sys_bytes("9600", 1).replace(84, 25, std::string(25, '\0'))},
      {"at the keyboard", sys_bytes("Local", 1).replace(84, 25, std::string(25, ' '))},
  };
  for (const Case &c : cases) {
    scratch.put("PCBOARD.SYS", c.sys);
    write_file(dir + "/$DOOR.BAT", "x");
    EXPECT_EXIT(
        {
          read_pcboard_sys();
          std::fprintf(stderr, "went on as %s\n", call_values::caller_name.str().c_str());
          std::exit(1);
        },
        ::testing::ExitedWithCode(0), "")
        << c.what;
    EXPECT_NE(0, access((dir + "/$DOOR.BAT").c_str(), F_OK)) << c.what;
    EXPECT_NE(0, access((dir + "/$door.err").c_str(), F_OK)) << c.what;
  }
}

// A relative name in PCBOARD.DAT names a file in the system folder, wherever the door
// runs (a converted node's "USER" and "CALLER3" while the door runs in its own folder);
// whole paths, drives, devices and a too-short log name stay as they are.
TEST_F(PcboardFiles, RelativeDatNamesLieInTheSystemFolder) {
  struct Case {
    std::string users, log, want_users, want_log;
  } cases[] = {
      {"USER", "CALLER", dir + "\\USER", dir + "\\CALLER3"},
      {"sub\\USERS", "sub/CALLER", dir + "\\sub\\USERS", dir + "\\sub/CALLER3"},
      {"C:\\PCB\\USERS", "\\PCB\\CALLER", "C:\\PCB\\USERS", "\\PCB\\CALLER3"},
      {"/srv/bbs/USERS", "D:CALLER", "/srv/bbs/USERS", "D:CALLER3"},
      {"NUL", "", "NUL", "3"}, // a device; no log, so no name to place
  };
  for (const Case &c : cases) {
    write_dat({{29, c.users}, {30, c.log}, {90, "-1"}, {91, "3"}});
    read_pcboard_dat();
    EXPECT_EQ(c.want_users, pcb_dat.users_path) << c.users;
    EXPECT_EQ(c.want_log, pcb_dat.caller_log_path) << c.log;
  }

  // The door in another folder reads and writes the record and the log in the system
  // folder, never where the door runs.
  const std::string door = scratch.path("door");
  write_file(door + "/.keep", "");
  ASSERT_EQ(0, chdir(door.c_str()));
  const char *argv[] = {"velmoran", "VELMORAN.CNF", dir.c_str()};
  startup::runtime_init(3, argv);
  write_dat({{29, "USER"}, {30, "CALLER"}, {90, "-1"}, {91, "3"}});
  scratch.put("USER", users_bytes().substr(0, 400));
  scratch.put("PCBOARD.SYS", sys_bytes("2400", 1));
  read_pcboard_sys();
  read_pcboard_dat();
  read_user_record();
  EXPECT_EQ("MARY SMITH", call_values::caller_name);
  write_caller_log("logged", false);
  EXPECT_EQ(caller_log_record("logged"), read_file(dir + "/CALLER3"));
  for (const char *name : {"USER", "CALLER3"})
    EXPECT_NE(0, access((door + "/" + name).c_str(), F_OK)) << name;
}

TEST_F(PcboardFiles, CallerAtTheKeyboardKeepsTheRecordsName) {
  // PCBOARD.SYS says the caller sits at the keyboard, but the start is not LOCAL: the
  // caller is who the record names, not the sysop.
  scratch.put("USERS", users_bytes().substr(0, 400));
  scratch.put("PCBOARD.SYS", sys_bytes("Local", 1));
  pcb_dat.users_path = dir + "/USERS";
  read_pcboard_sys();
  read_user_record();
  EXPECT_TRUE(call_state::local_caller);
  EXPECT_EQ("MARY SMITH", call_values::caller_name);
}

TEST_F(PcboardFiles, MissingPcboardSysIsFatal) {
  EXPECT_EXIT(read_pcboard_sys(), ::testing::ExitedWithCode(99), "");
  EXPECT_NE(std::string::npos, read_file(dir + "/$door.err").find("Error: Can't open: "));
}

TEST_F(PcboardFiles, UserRecordReadAndWrittenAtItsNumber) {
  const std::string users = users_bytes();
  scratch.put("USERS", users);
  scratch.put("PCBOARD.SYS", sys_bytes("2400", 2));
  pcb_dat.users_path = dir + "/USERS";
  read_pcboard_sys();
  read_user_record();
  EXPECT_EQ("MARY SMITH", call_values::caller_name);
  EXPECT_EQ(30, pcb_user.security_level);
  pcb_user.minutes_used_today = 0x4242;
  write_user_record();
  std::string after = read_file(dir + "/USERS");
  ASSERT_EQ(800u, after.size());
  EXPECT_EQ(users.substr(0, 400), after.substr(0, 400));
  EXPECT_EQ("BB", after.substr(400 + 183, 2));
}

TEST_F(PcboardFiles, ShortUserRecordIsFatal) {
  scratch.put("USERS", users_bytes().substr(0, 599));
  scratch.put("PCBOARD.SYS", sys_bytes("2400", 2));
  pcb_dat.users_path = dir + "/USERS";
  read_pcboard_sys();
  EXPECT_EXIT(read_user_record(), ::testing::ExitedWithCode(99), "");
  EXPECT_NE(std::string::npos,
            read_file(dir + "/$door.err").find(" Error: Error reading USER record"));
}

TEST_F(PcboardFiles, WriteBackNeverCreatesAndReleaseKeepsOnlyTheFirstNineBytes) {
  pcb_dat.users_path = dir + "/USERS";
  write_user_record();
  write_pcboard_sys();
  EXPECT_NE(0, access((dir + "/USERS").c_str(), F_OK));
  EXPECT_NE(0, access((dir + "/PCBOARD.SYS").c_str(), F_OK));

  std::string b = sys_bytes("2400", 1);
  b[8] = 'N';
  scratch.put("PCBOARD.SYS", b + "tail");
  read_pcboard_sys();
  release_pcboard_sys();
  std::string after = read_file(dir + "/PCBOARD.SYS");
  EXPECT_EQ(b.substr(0, 9) + std::string(119, ' ') + "tail", after);
}

// ---- Caller log ----

TEST_F(PcboardFiles, CallerLogLinesAre64Bytes) {
  pcb_dat.caller_log_path = dir + "/CALLER";
  write_caller_log(std::string(70, 'z'), false);
  log_line("Minutes Used: 3", false);
  std::string log = read_file(dir + "/CALLER");
  EXPECT_EQ(std::string(62, 'z') + "\r\n" + caller_log_record("      Minutes Used: 3"), log);
  EXPECT_EQ(64u, caller_log_record("").size());
}

TEST_F(PcboardFiles, CallerLogOverwritesItsEndMark) {
  pcb_dat.caller_log_path = dir + "/CALLER";
  std::string first = caller_log_record("first");
  write_file(dir + "/CALLER", first + "\x1a");
  write_caller_log("second", false);
  EXPECT_EQ(first + caller_log_record("second"), read_file(dir + "/CALLER"));
}

TEST_F(PcboardFiles, ShownLogLineLeavesOutTheIndent) {
  pcb_dat.caller_log_path = dir + "/CALLER";
  log_line("Carrier Lost ...", true);
  EXPECT_NE(std::string::npos, screen().find("Carrier Lost ..."));
  EXPECT_EQ(std::string::npos, screen().find("      Carrier"));
}

TEST_F(PcboardFiles, NoCallerLogBeforeItsNameIsKnown) {
  pcb_dat.caller_log_path = "AB"; // shorter than 3 characters: no log configured
  write_caller_log("nothing", false);
  EXPECT_NE(0, access((dir + "/AB").c_str(), F_OK));
}

TEST_F(PcboardFiles, TwoNodesAppendingKeepEveryLine) {
  pcb_dat.caller_log_path = dir + "/CALLER";
  write_file(dir + "/CALLER", ""); // the board's log exists; both nodes append to it
  constexpr int per_node = 300;
  pid_t kids[2];
  for (int k = 0; k < 2; ++k) {
    kids[k] = fork();
    if (kids[k] == 0) {
      for (int i = 0; i < per_node; ++i)
        write_caller_log("node " + std::to_string(k), false);
      _exit(0);
    }
  }
  for (pid_t p : kids) {
    int status = 0;
    waitpid(p, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string log = read_file(dir + "/CALLER");
  ASSERT_EQ(std::size_t(2 * per_node * 64), log.size());
  int counts[2] = {0, 0};
  for (std::size_t at = 0; at < log.size(); at += 64) {
    std::string rec = log.substr(at, 64);
    if (rec == caller_log_record("node 0"))
      ++counts[0];
    if (rec == caller_log_record("node 1"))
      ++counts[1];
  }
  EXPECT_EQ(per_node, counts[0]);
  EXPECT_EQ(per_node, counts[1]);
}

// ---- Printer ----

TEST_F(PcboardFiles, PrinterTextLeavesOutAnsiSequences) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"plain", "plain"},
      {"A\x1b[1;31mB", "AB"},
      {"\x1b[2J\x1b[0;37mtext", "text"},
      {"x\x1b"
       "7y",
       "xy"},                   // ESC and the one character after it
      {"end\x1b", "end"},       // ESC at the end
      {"open\x1b[12;", "open"}, // a sequence cut short
      {"\x1b[=3hz", "z"},       // '=' and 'h': 'h' is the first from 'A' up
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.out, printer_text(c.in)) << c.in;
}

TEST_F(PcboardFiles, PrintTextGoesToTheConfiguredPrinter) {
  std::string lpt = dir + "/printer.out";
  setenv("VELMORAN_LPT2", lpt.c_str(), 1);
  pcb_dat.printer_port = "2";
  print_text("\x1b[1mHello\r\n");
  EXPECT_EQ("Hello\r\n", read_file(lpt));
  // A log line is printed when the printer flag is on.
  set_flag(pcb_sys.printer_flag, true);
  pcb_dat.caller_log_path = dir + "/CALLER";
  log_line("Logged", false);
  EXPECT_EQ("Hello\r\n          Logged\r\n", read_file(lpt));
  // No printer configured: nothing, silently.
  unsetenv("VELMORAN_LPT2");
  print_text("lost");
}

} // namespace
