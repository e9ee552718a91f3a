// End-to-end tests of the door's selection passes: the real velmoran in a LOCAL
// call with scripted local keys, on a fixture board and a database built by
// velmoran-mkdb, through velmcmd; results read back with Info-ZIP's unzip.
#include "tests/support/board.h"
#include "tests/support/door_launch.h"
#include "tests/support/process.h"
#include "tests/support/programs.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/terminal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs the door as a separate process and judges it by what it leaves behind: its exit status, the
// debug log, the caller log, the accounting file and the delivered archive. A test builds a
// database on the scratch board its fixture made, may change the configuration or the account,
// runs the door and then reads those files back. Scripted keys must match the prompts one for one,
// since a missing or extra answer shifts every later one onto the wrong prompt. The archive number
// follows the account's count of reports taken, so the account's state decides which CARn.ZIP a
// test looks for. The terminal fixture reuses the same board but types into a live screen, waiting
// for each prompt first.
const std::string door_program = test_support::program_path("door/velmoran");
const std::string interpreter = test_support::program_path("shell/velmcmd");
const std::string mkdb_program = test_support::program_path("tools/velmoran-mkdb");

using test_support::Outcome;

Outcome run(std::vector<std::string> argv, const std::string &cwd = "") {
  return test_support::run({.argv = std::move(argv), .cwd = cwd});
}

std::string lower(std::string s) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char above 127 can have.
  for (char &c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::size_t count_of(const std::string &text, const std::string &what) {
  std::size_t n = 0;
  // The search resumes one character after each hit, not after its end, so overlapping matches
  // count too: "aa" is found twice in "aaa".
  for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
    ++n;
  return n;
}

// A style text with `equipment` numbered lines in its standard-equipment section.
std::string style_text(const std::string &title, int equipment) {
  // The **** line opens the equipment section and the hyphen line below closes it; the long-list
  // test relies on both markers and on the option table coming after them.
  std::string text = title + "\nDEALER INVOICE REPORT\n **** STANDARD EQUIPMENT ****\n";
  for (int i = 1; i <= equipment; ++i)
    text += "  Equipment item " + std::to_string(i) + "\n";
  return text + " -------------------------\n  Option table  $100  $120\n  Destination charge  "
                "$495  $495\n";
}

std::string crlf(const std::string &text) {
  std::string out;
  // Every \n gains a \r without a look at what precedes it, so the input must have bare \n line
  // ends; text already in CRLF would come out with \r\r\n.
  for (const char c : text)
    out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// One decoded accounting record. In the tests an allowed value of -1 stands for unlimited reports;
// the default, an empty name and two zeros, is also what account() gives when the record does not
// exist.
struct Account {
  std::string name;
  int taken = 0;
  int allowed = 0;
};

class DoorPass : public ::testing::Test {
protected:
  void SetUp() override {
    // The programs are checked first, so a missing binary stops the test here and not later as a
    // puzzling door failure.
    for (const std::string &p : {door_program, interpreter, mkdb_program})
      ASSERT_NO_THROW(test_support::require_program(p));
    ASSERT_FALSE(scratch.root.empty());
    board = scratch.root;
    // The working directory must exist before the door runs, and work_dir_empty() needs it too:
    // fs::is_empty throws on a path that is not there.
    fs::create_directories(board / "WORK");
    comspec = interpreter;
    write_board(false);
  }
  void write(const fs::path &relative, const std::string &content) {
    test_support::write_file(board / relative, content);
  }

  // PCBOARD.DAT, USERS (record 1, the sysop, page length 0: no "More:"),
  // VELMORAN.CNF with the equipment list offered.
  void write_board(bool graphics) {
    // Entry 5 switches local graphics: "-1" gives ANSI colours, " 0" plain text. The scripted
    // tests use plain text so that colour codes do not split the strings they search for.
    write("PCBOARD.DAT", test_support::pcboard_dat(
                             board, {{2, "SYSOP"}, {5, graphics ? "-1" : " 0"}}, {.filler = "0"}));
    write("USERS", test_support::users_file({{.name = "SYSOP", .security = 0, .page_length = 0}}));
    write_config(true);
  }
  // Can be called again after SetUp to replace the configuration, as long as that happens before
  // the door starts. The report limit of -5 does not bind the sysop, whose new record is expected
  // to hold -1.
  void write_config(bool equipment) {
    write("VELMORAN.CNF", test_support::velmoran_cnf({.work_dir = board / "WORK",
                                                      .user_file = board / "VELMORAN.USR",
                                                      .max_report = -5,
                                                      .equipment = equipment}));
  }

  // The fixture database: Alfa Romeo (1) 164 (1) with a 45-line equipment list,
  // Chevrolet (2) with Blazer (1) and Camaro (2), Ford (3).
  void build_database() {
    // The numbers typed in the tests are positions in the sorted lists, so adding or renaming a
    // folder or style here can change what "2\r2\r1\r" selects. The 45 items of this style are
    // enough for two pauses but not a third.
    write("src/Alfa Romeo/164/L 4dr Sedan.txt", style_text("1995 ALFA ROMEO 164 L", 45));
    write("src/Alfa Romeo/164/LS 4dr Sedan.txt", style_text("1995 ALFA ROMEO 164 LS", 3));
    write("src/Chevrolet/Blazer/LS 2dr 4WD.txt", style_text("1995 CHEVROLET BLAZER LS", 4));
    write("src/Chevrolet/Camaro/Z28 2dr Coupe.txt", style_text("1995 CHEVROLET CAMARO Z28", 5));
    write("src/Ford/Taurus/GL 4dr Sedan.txt", style_text("1995 FORD TAURUS GL", 2));
    const Outcome r = run({mkdb_program, "-q", "-o", board / "VELMORAN.DB", board / "src"});
    ASSERT_EQ(r.status, 0) << r.output;
  }

  // Runs the door to its end with the keys; gives its exit status. The debug log
  // (everything sent to the caller) is the transcript.
  int run_door(const std::string &keys, const std::string &comspec_override = "") {
    // The keys go through a file that is rewritten for each run, so a test may call this
    // repeatedly on one board. An empty override keeps the fixture's interpreter.
    write("keys", keys);
    const Outcome r = test_support::run(test_support::door_command(
        {.args = {"VELMORAN.CNF", board, "LOCAL"},
         .dir = board,
         .keys = board / "keys",
         .screen_dump = board / "screen",
         .comspec = comspec_override.empty() ? comspec : comspec_override,
         .env = {{"ZELDEBUG", "ON"}, {"TERM", "dumb"}}}));
    door_output = r.output;
    return r.status;
  }
  std::string transcript() { return test_support::read_file(board / "DEBUG.OUT"); }
  std::string caller_log() { return test_support::read_file(board / "CALLER"); }

  Account account(int record) {
    const std::string file = test_support::read_file(board / "VELMORAN.USR");
    Account a;
    // Records are 41 bytes long and numbered from 1, so record 1 starts at byte 0 and record 2 at
    // byte 41. Byte 0 of a record is the name's length, the name follows, and the two counts sit
    // at offsets 37 and 39.
    const std::size_t at = static_cast<std::size_t>(record - 1) * 41;
    if (file.size() < at + 41)
      return a;
    a.name = file.substr(at + 1, static_cast<unsigned char>(file[at]));
    // The count is a signed 16-bit value, low byte first. The low byte is made unsigned so that
    // its sign cannot spill into the high one: 02 00 gives 2, and FF FF gives -1 after the
    // narrowing to int16_t.
    a.taken =
        static_cast<std::int16_t>(static_cast<unsigned char>(file[at + 37]) | file[at + 38] << 8);
    a.allowed =
        static_cast<std::int16_t>(static_cast<unsigned char>(file[at + 39]) | file[at + 40] << 8);
    return a;
  }
  void write_account(const Account &a) {
    // Replaces the whole file with this one record, so the account becomes record 1 and any others
    // are gone.
    write("VELMORAN.USR", test_support::account_record(a.name, a.taken, a.allowed));
  }

  // The member names of an archive, lower-cased (DOS names carry no case).
  std::vector<std::string> members(const fs::path &archive) {
    // unzip -Z1 prints bare names, one to a line, in archive order. The tests compare whole
    // vectors, so they check the order and the absence of extra members as well.
    std::istringstream lines(run({"unzip", "-Z1", archive}).output);
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);)
      names.push_back(lower(line));
    return names;
  }
  // A member's bytes, found without regard to letter case.
  std::string member(const fs::path &archive, const std::string &name) {
    // -C matches the name in any letter case and -p writes only the member's data to standard
    // output, without unzip's own messages around it.
    return run({"unzip", "-C", "-p", archive, name}).output;
  }
  bool work_dir_empty() { return fs::is_empty(board / "WORK"); }

  test_support::ScratchDir scratch{"vdoor"};
  fs::path board;
  std::string comspec;
  std::string door_output;
};

// Keys of one whole pass: Chevrolet, Camaro, Z28, no equipment list, the style
// accepted, the report confirmed, Enter after the thank-you.
const std::string chevrolet_pass = "2\r2\r1\rN\rY\rY\r\r";
// Alfa Romeo, 164, LS.
const std::string alfa_pass = "1\r1\r2\rN\r\rY\r\r";

TEST_F(DoorPass, TwoPassesDeliverCar1AndCar2AndCountThem) {
  build_database();
  // The first "\r" answers the welcome pause and the closing "Q\r" leaves at the manufacturer list
  // that follows the second report. The empty answer in alfa_pass, where the style is offered,
  // counts as acceptance.
  ASSERT_EQ(run_door("\r" + chevrolet_pass + alfa_pass + "Q\r"), 0) << door_output;

  const fs::path car1 = board / "CAR1.ZIP";
  ASSERT_TRUE(fs::exists(car1)) << transcript();
  EXPECT_EQ(run({"unzip", "-tq", car1}).status, 0);
  // The report is named after the manufacturer's first word, cut to eight characters: Chevrolet
  // becomes chevrole, and Alfa Romeo below becomes alfa.
  EXPECT_EQ(members(car1), (std::vector<std::string>{"chevrole.txt", "account.dat"}));
  // The style files were written with bare \n, but the delivered report is expected with CRLF line
  // ends, hence the conversion of the expected text.
  EXPECT_EQ(member(car1, "Chevrole.TXT"), crlf(style_text("1995 CHEVROLET CAMARO Z28", 5)));
  EXPECT_EQ(member(car1, "Account.Dat"),
            "Chevrolet, Camaro, Z28 2dr Coupe\r\n"
            "Reports taken = 1, Unlimited Reports allowed\r\n"
            "Right to change PRICES/ITEMS is reserved to the manufacturer ONLY\r\n");

  const fs::path car2 = board / "CAR2.ZIP";
  ASSERT_TRUE(fs::exists(car2));
  EXPECT_EQ(members(car2), (std::vector<std::string>{"alfa.txt", "account.dat"}));
  EXPECT_NE(member(car2, "Account.Dat").find("Alfa Romeo, 164, LS 4dr Sedan\r\nReports taken = 2,"),
            std::string::npos);

  // The door made the accounting file with the sysop first; both reports counted.
  const Account sysop = account(1);
  // No test step wrote an accounting file here, so the name, the count of 2 and the unlimited -1
  // all come from the door itself.
  EXPECT_EQ(sysop.name, "SYSOP");
  EXPECT_EQ(sysop.taken, 2);
  EXPECT_EQ(sysop.allowed, -1);
  EXPECT_EQ(count_of(caller_log(), "Download completed in VELMORAN"), 2u) << caller_log();
  const std::string shown = transcript();
  EXPECT_NE(shown.find("NOTE: You have UNLIMITED Reports Left"), std::string::npos);
  EXPECT_NE(shown.find(" Thank you SYSOP, your download is in " + board.string() + " as CAR1.ZIP"),
            std::string::npos)
      << shown;
  EXPECT_TRUE(work_dir_empty());
}

TEST_F(DoorPass, WithDisplayOffTheEquipmentQuestionIsNotAsked) {
  build_database();
  write_config(false);
  // One answer fewer than in chevrolet_pass: the N for the equipment list is left out. Were the
  // question still asked, it would swallow the first Y and the rest would slip by one prompt.
  ASSERT_EQ(run_door("\r2\r2\r1\rY\rY\r\rQ\r"), 0) << door_output;
  EXPECT_EQ(transcript().find("equipment list"), std::string::npos);
  EXPECT_TRUE(fs::exists(board / "CAR1.ZIP")) << transcript();
}

TEST_F(DoorPass, LimitedAccountSeesWhatIsLeftAndIsCountedOnce) {
  build_database();
  // With 2 of 5 reports taken, the door should announce 3 left, deliver the next report as
  // CAR3.ZIP and store a count of 3 while leaving the allowance at 5.
  write_account({"SYSOP", 2, 5});
  ASSERT_EQ(run_door("\r" + chevrolet_pass + "Q\r"), 0) << door_output;
  const std::string shown = transcript();
  EXPECT_NE(shown.find("NOTE: You have 3 Reports Left"), std::string::npos) << shown;
  ASSERT_TRUE(fs::exists(board / "CAR3.ZIP"));
  EXPECT_NE(
      member(board / "CAR3.ZIP", "Account.Dat").find("Reports taken = 3, Reports Allowed = 5\r\n"),
      std::string::npos);
  const Account a = account(1);
  EXPECT_EQ(a.taken, 3);
  EXPECT_EQ(a.allowed, 5);
}

TEST_F(DoorPass, NoAtTheConfirmationChangesNothing) {
  build_database();
  // The last N answers the confirmation after the style was accepted with Y. The door then starts
  // over, so the Q is read at a second manufacturer list, which the count of 2 below verifies.
  ASSERT_EQ(run_door("\r2\r2\r1\rN\rY\rN\rQ\r"), 0) << door_output;
  const std::string shown = transcript();
  EXPECT_EQ(count_of(shown, " The list of manufacturer's are:"), 2u) << "a new pass begins";
  EXPECT_EQ(account(1).taken, 0);
  // The bare word covers both log lines, the one for a completed download and the one for a failed
  // one, as neither may appear when the caller declines.
  EXPECT_EQ(caller_log().find("Download"), std::string::npos) << caller_log();
  // Looks for an archive of any number and not just CAR1.ZIP. The database does not trip the check
  // because its extension is .DB.
  for (const auto &e : fs::directory_iterator(board))
    EXPECT_NE(e.path().extension(), ".ZIP") << e.path();
  EXPECT_TRUE(work_dir_empty());
}

TEST_F(DoorPass, QuitAtAnyPromptEndsTheRunAndEmptiesTheWorkingDirectory) {
  build_database();
  // Each case goes one or more prompts deeper before its Q. They share one board without a reset,
  // since no run may deliver or count anything that the next could see.
  struct Case {
    const char *where;
    std::string keys;
  } cases[] = {
      {"manufacturer list", "\rQ\r"},
      {"model list", "\r2\rQ\r"},
      {"style list", "\r2\r2\rQ\r"},
      {"report confirmation", "\r2\r2\r1\rN\rY\rQ\r"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(run_door(c.keys), 0) << c.where << "\n" << door_output;
    EXPECT_TRUE(work_dir_empty()) << c.where;
    EXPECT_FALSE(fs::exists(board / "CAR1.ZIP")) << c.where;
    EXPECT_EQ(account(1).taken, 0) << c.where;
  }
}

// Each rejected choice waits for an Enter, which explains the doubled "\r" in the keys. Traced: 7
// and Enter, ABC (read as 0) and Enter, 3A (read as 3, Ford), an empty answer at the model list (0
// again) and Enter, then Q. That makes two messages for 0 and one for 7.
TEST_F(DoorPass, InvalidSelectionsAreReportedWithTheNumberRead) {
  build_database();
  // 7 is past the three manufacturers; a word without digits reads as 0; "3A"
  // chooses Ford; at Ford's one-model list an empty answer is 0.
  ASSERT_EQ(run_door("\r7\r\rABC\r\r3A\r\r\rQ\r"), 0) << door_output;
  const std::string shown = transcript();
  EXPECT_NE(shown.find("7 is an invalid selection"), std::string::npos) << shown;
  EXPECT_EQ(count_of(shown, "0 is an invalid selection"), 2u) << shown;
  EXPECT_NE(shown.find("Retreiving model information for Ford"), std::string::npos) << shown;
}

TEST_F(DoorPass, LongEquipmentListPausesAfterLines20And41AndStopsAtTheHyphens) {
  build_database();
  // Alfa Romeo, 164, L (45 equipment lines), Y to the list, two pauses, then
  // the style refused and Q at the style list.
  ASSERT_EQ(run_door("\r1\r1\r1\rY\r\r\rN\rQ\r"), 0) << door_output;
  const std::string shown = transcript();
  const auto at = [&](const std::string &what) { return shown.find(what); };
  const std::string pause = "Press (Enter) to continue: ";
  // The line end is part of the text searched for, so that item 1 does not match item 10 and item
  // 4 does not match item 45.
  const auto item = [](int i) { return "Equipment item " + std::to_string(i) + "\r\n"; };
  ASSERT_NE(at(item(45)), std::string::npos) << shown;
  // The search starts at item 1 because the welcome screen uses the same prompt earlier in the
  // transcript.
  const auto first = shown.find(pause, at(item(1)));
  const auto second = shown.find(pause, first + 1);
  // The four comparisons fix both pauses exactly: the first falls between items 20 and 21, the
  // second between 41 and 42, that is, 21 lines later. Items 42 to 45 then end the list without
  // another pause.
  EXPECT_LT(at(item(20)), first);
  EXPECT_GT(at(item(21)), first);
  EXPECT_LT(at(item(41)), second);
  EXPECT_GT(at(item(42)), second);
  EXPECT_EQ(shown.find(pause, second + 1), std::string::npos) << "no third pause";
  EXPECT_EQ(at("Option table"), std::string::npos) << "the hyphen line ends the list";
  EXPECT_EQ(at("STANDARD EQUIPMENT"), std::string::npos) << "the **** line is not shown";
}

TEST_F(DoorPass, MissingDatabaseMemberEndsThroughHaltWithTheArchiversCode) {
  // A manufacturer list naming one manufacturer whose archive V.1 is not there.
  write("dbsrc/A.0", "Ghost Motors\r\n");
  // zip runs inside dbsrc so that the member is stored as plain A.0 with no folder in its name;
  // the database therefore lies one level up from there.
  ASSERT_EQ(run({"zip", "-q", "../VELMORAN.DB", "A.0"}, board / "dbsrc").status, 0);
  const int status = run_door("\r1\r");
  const std::string log = caller_log();
  EXPECT_NE(log.find("Error Extracting a database file - Notify SysOp"), std::string::npos) << log;
  EXPECT_NE(log.find("File was \"VELMORAN.DB\" \"V.1\""), std::string::npos) << log;
  const auto code_at = log.find("Error Code was : ");
  ASSERT_NE(code_at, std::string::npos) << log;
  // 17 is the length of "Error Code was : ", so atoi starts right at the number. It gives 0 when
  // no digits follow, which the next check would catch.
  const int code = std::atoi(log.c_str() + code_at + 17);
  EXPECT_NE(code, 0);
  // A process can hand back only the low eight bits of its exit code, so a logged 267 would arrive
  // as 11.
  EXPECT_EQ(status, code & 0xFF);
  EXPECT_NE(transcript().find("Error Extracting a database file - Notify SysOp"),
            std::string::npos);
}

TEST_F(DoorPass, ReportNameFromTheDatabaseCannotLeaveTheWorkingDirectory) {
  // Manufacturer names with a path in them, or a device name, packed as list files.
  struct Case {
    std::string manufacturer;
    std::string report_text;
  } cases[] = {
      {"..\\..\\x Cars", "______x.txt"},
      {"A/B>C|D", "a_b_c_d.txt"},
      {"Nul Motors", "nul_.txt"},
  };
  for (const Case &c : cases) {
    // Each case must start afresh. A leftover CAR1.ZIP would satisfy the existence check below,
    // and a kept accounting file would number the next report CAR2.ZIP.
    fs::remove_all(board / "lists");
    fs::remove(board / "CAR1.ZIP");
    fs::remove(board / "VELMORAN.USR");
    // These four files describe one manufacturer with one model, one style and its text, which is
    // why each selection in the keys is 1.
    write("lists/A.0", c.manufacturer + "\r\n");
    write("lists/B.1", "Sedan\r\n");
    write("lists/C1.1", "Base\r\n");
    write("lists/M1S1.1", style_text("EVIL", 1));
    ASSERT_EQ(
        run({mkdb_program, "-q", "--repack", "-o", board / "VELMORAN.DB", board / "lists"}).status,
        0);
    ASSERT_EQ(run_door("\r1\r1\r1\rN\rY\rY\r\rQ\r"), 0) << c.manufacturer << "\n" << door_output;
    ASSERT_TRUE(fs::exists(board / "CAR1.ZIP")) << c.manufacturer << "\n" << transcript();
    EXPECT_EQ(members(board / "CAR1.ZIP"), (std::vector<std::string>{c.report_text, "account.dat"}))
        << c.manufacturer;
    // Unlike in the two-pass test, the expected text keeps its bare \n: these files were packed
    // with --repack, and the report comes back with the line ends they were written with.
    EXPECT_EQ(member(board / "CAR1.ZIP", c.report_text), style_text("EVIL", 1)) << c.manufacturer;
  }
}

TEST_F(DoorPass, LocalDeliveryWithoutAnArchiveIsNotCounted) {
  build_database();
  // An interpreter whose PKZIP makes nothing; everything else goes to velmcmd.
  write("failing-pkzip",
        "#!/bin/sh\n[ \"$2\" = PKZIP ] && exit 1\nexec " + interpreter + " \"$@\"\n");
  // The script is started as the command interpreter, so it needs the execute bit. It fails only
  // when its second argument is PKZIP and passes other commands on unchanged.
  fs::permissions(board / "failing-pkzip", fs::perms::owner_all);
  ASSERT_EQ(run_door("\r" + chevrolet_pass + "Q\r", (board / "failing-pkzip").string()), 0)
      << door_output;
  // The door still ends with status 0 here; the failure shows only in the caller log, in the
  // unchanged count and in the missing archive.
  EXPECT_NE(caller_log().find("Download in Velmoran NOT successfull"), std::string::npos)
      << caller_log();
  EXPECT_EQ(caller_log().find("Download completed"), std::string::npos);
  EXPECT_EQ(account(1).taken, 0);
  EXPECT_FALSE(fs::exists(board / "CAR1.ZIP"));
  EXPECT_TRUE(work_dir_empty());
}

// The same pass inside a real terminal: what the sysop sees at the local screen.
class DoorInTerminal : public DoorPass {
protected:
  void SetUp() override {
    // Checked before the base SetUp so that no board is built for a test that will not run; a skip
    // in SetUp also keeps the test body from running.
    if (!test_support::tmux_available())
      GTEST_SKIP() << "tmux is missing";
    DoorPass::SetUp();
  }
  std::string screen(bool colours) { return terminal.screen(colours); }
  // Waits (with a deadline) until the screen shows the text.
  bool wait_for(const std::string &text) {
    // The text is looked for again in the screen that comes back, so a wait that runs out after 15
    // seconds gives false instead of ending the test by itself.
    return terminal.wait_for(text, std::chrono::seconds(15)).find(text) != std::string::npos;
  }
  // Keys are given as names separated by spaces, so "2 Enter" types a 2 and then presses Enter,
  // unlike the raw "\r" strings of run_door().
  void keys(const std::string &k) { terminal.keys(k); }

  test_support::Terminal terminal;
};

TEST_F(DoorInTerminal, PassShowsListsAndColoursAsTheCallerSeesThem) {
  // Rewrites the files SetUp made without graphics, so it has to come before the door starts.
  write_board(true); // local graphics: ANSI colours on
  build_database();
  // The pane's shell stays after the door ends, so its exit code can be read there.
  const std::string command =
      test_support::shell_line(test_support::door_command(
          {.args = {"VELMORAN.CNF", board, "LOCAL"}, .dir = board, .comspec = comspec})) +
      "; echo door-ended-$?; read stay";
  ASSERT_TRUE(terminal.start({.command = command}));

  // Keys are sent only after the prompt they answer has appeared. The waits are ASSERTs because
  // typing on past a missing prompt would make the later checks meaningless.
  ASSERT_TRUE(wait_for("Press (Enter) to continue")) << screen(false);
  keys("Enter");
  ASSERT_TRUE(wait_for("The list of manufacturer's are:")) << screen(false);
  const std::string list = screen(false);
  // The names stand in columns of equal width, so this literal depends on the exact padding after
  // each one and must change with the column width.
  EXPECT_NE(list.find(" 1 Alfa Romeo              2 Chevrolet               3 Ford"),
            std::string::npos)
      << list;
  // Labels in bright cyan, names in bright yellow, as the terminal draws them.
  const std::string coloured = screen(true);
  EXPECT_NE(coloured.find("\x1b[96m 1 \x1b[93mAlfa Romeo"), std::string::npos) << coloured;
  EXPECT_NE(coloured.find("\x1b[93mSelect a \x1b[96mnumber\x1b[93m (Q=Exit): "), std::string::npos)
      << coloured;

  keys("2 Enter");
  ASSERT_TRUE(wait_for("Chevrolet models are:")) << screen(false);
  EXPECT_NE(screen(false).find(" 1 Blazer                  2 Camaro"), std::string::npos)
      << screen(false);
  keys("2 Enter");
  ASSERT_TRUE(wait_for("we have the following Styles:")) << screen(false);
  EXPECT_NE(screen(false).find(" 1 Z28 2dr Coupe"), std::string::npos) << screen(false);
  keys("1 Enter");
  ASSERT_TRUE(wait_for("Do you wish to see the equipment list (Y/N):")) << screen(false);
  keys("Y Enter");
  // Item 5 is the last one of this style, so seeing it means the list is complete. Five lines stay
  // below the first pause at 20, so no Enter is needed in between.
  ASSERT_TRUE(wait_for("Equipment item 5")) << screen(false);
  ASSERT_TRUE(wait_for("Select this Style (Y/N):")) << screen(false);
  keys("Y Enter");
  ASSERT_TRUE(wait_for("Is this correct? (Y/N/Q):")) << screen(false);
  EXPECT_NE(screen(false).find("Style = Z28 2dr Coupe"), std::string::npos) << screen(false);
  keys("Y Enter");
  ASSERT_TRUE(wait_for("your download is in")) << screen(false);
  keys("Enter");
  ASSERT_TRUE(wait_for("Select a number (Q=Exit):")) << screen(false);
  keys("Q Enter");
  // The shell prints the door's exit status after the dash, so this text proves both that the door
  // ended and that it returned 0. The archive and the account are read only after that.
  ASSERT_TRUE(wait_for("door-ended-0")) << screen(false);
  EXPECT_EQ(run({"unzip", "-tq", board / "CAR1.ZIP"}).status, 0);
  EXPECT_EQ(account(1).taken, 1);
}

} // namespace
