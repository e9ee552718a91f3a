// The door run on a folder that pcbconv filled: a local caller and a remote one from
// DORINFO1.DEF and EXITINFO.BBS, and callers from DOOR32.SYS and both forms of DOOR.SYS.
#include "tests/spine_board.h"

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <stdlib.h>

namespace {

using namespace spine;

std::string pcbconv_program() {
  return test_support::built_pcbconv();
}

int run_pcbconv(const Board &b, std::vector<std::string> args = {}) {
  test_support::Command c{.argv = {pcbconv_program()}, .cwd = b.dir};
  c.argv.insert(c.argv.end(), args.begin(), args.end());
  test_support::Outcome o = test_support::run(c);
  // A successful conversion must be silent. The status goes back to the caller, which asserts on
  // it so that the door is not run on a failed conversion.
  EXPECT_EQ("", o.output);
  return o.status;
}

std::string now_hhmm() {
  const std::time_t t = std::time(nullptr);
  const std::tm tm = *std::localtime(&t);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", tm.tm_hour, tm.tm_min);
  return text;
}

std::string today_mmddyy() {
  const std::time_t t = std::time(nullptr);
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%y", std::localtime(&t));
  return text;
}

// Puts a length byte before the text: "21:05" becomes 6 bytes, the first holding 5. The length has
// to fit in that one byte.
std::string counted(const std::string &s) {
  return std::string(1, char(s.size())) + s;
}

// EXITINFO.BBS for a caller who logged on just now.
std::string exitinfo_now() {
  std::string e(453, '\0');
  // Each replaced width must equal the length of its counted string, here 1 + 6 = 7. A different
  // length would grow or shrink the record and move every later field off its offset.
  e.replace(303, 7, counted("SECRET"));
  e.replace(345, 6, counted("21:05"));
  e.replace(351, 9, counted("06-14-94"));
  e[389] = 23;
  e.replace(420, 6, counted(now_hhmm()));
  return e;
}

// Only the port and speed vary. First and last name are separate lines that the door must see
// joined as JOHN SMITH, and the last line grants 45 minutes.
std::string dorinfo(const std::string &port, const std::string &speed) {
  return "THE GARAGE BBS\r\nMAX\r\nPOWER\r\n" + port + "\r\n" + speed +
         "\r\n0\r\nJOHN\r\nSMITH\r\nSPRINGFIELD\r\n0\r\n40\r\n45\r\n";
}

// The signed 16-bit number at an offset of a record.
std::int16_t word_at(const std::string &record, std::size_t at) {
  return std::int16_t(std::uint8_t(record[at]) | (std::uint8_t(record[at + 1]) << 8));
}

// The caller-log texts of the folder pcbconv filled, blanks trimmed: its CALLER, or on a
// network node CALLER and the node's number.
std::vector<std::string> caller_log_here(const Board &b) {
  std::vector<std::string> lines;
  for (const auto &f : std::filesystem::directory_iterator(b.dir)) {
    if (f.path().filename().string().rfind("CALLER", 0) != 0)
      continue;
    std::string log = read_all(f.path());
    for (std::size_t at = 0; at + 64 <= log.size(); at += 64) {
      std::string t = log.substr(at, 62);
      t.erase(t.find_last_not_of(' ') + 1);
      t.erase(0, t.find_first_not_of(' '));
      lines.push_back(t);
    }
  }
  return lines;
}

// The door, run in the folder pcbconv filled (its system directory too), to the end of
// a call whose caller has no reports left; PCBOARD.SYS comes back with the minutes left.
// While the call runs the status row shows the last call's date (MM-DD-YY).
void door_runs_to_the_end(const Board &b, const std::string &name, const std::string &last_call,
                          std::map<std::string, std::string> env = {}) {
  std::string written = read_all(b.dir + "/PCBOARD.SYS");
  ASSERT_EQ(128u, written.size());
  std::string status_screen;
  DoorRun r =
      run_door(b, {.args = {"VELMORAN.CNF", b.dir}, .env = env, .during = [&](pid_t, int keys) {
                     EXPECT_TRUE(wait_for_screen(b, ")  #On="));
                     status_screen = read_all(b.dir + "/screen.txt");
                     EXPECT_EQ(4, write(keys, "\r\r\r\r", 4));
                   }});
  ASSERT_FALSE(r.timed_out) << r.screen;
  EXPECT_EQ(0, r.exit_code) << r.screen;
  EXPECT_TRUE(has(status_screen, " (" + last_call + ")  #On=")) << status_screen;
  EXPECT_TRUE(has(r.screen, "Sorry BUT you have taken ALL the reports your allowed")) << r.screen;
  EXPECT_FALSE(exists(b.dir + "/$door.err"));
  std::string sys = read_all(b.dir + "/PCBOARD.SYS");
  ASSERT_EQ(128u, sys.size());
  EXPECT_EQ(written.substr(0, 109), sys.substr(0, 109));
  EXPECT_GE(word_at(sys, 109), 40) << "the minutes left written back";
  EXPECT_LE(word_at(sys, 109), 45);
  std::string user = read_all(b.dir + "/USER");
  ASSERT_EQ(400u, user.size());
  EXPECT_EQ(padded(name, 25), user.substr(0, 25));
  EXPECT_TRUE(has(read_all(b.dir + "/VELMORAN.USR"), name));
}

// The door, run in the folder pcbconv filled, hung up at its first prompt: the call just
// begun used a minute or so, on the log's "Minutes Used" line and in USER's minutes used
// today, not the minutes since midnight.
void hung_up_call_used_a_minute(const Board &b, const std::string &what) {
  DoorRun r = run_door(b, {.args = {"VELMORAN.CNF", b.dir}, .during = [&](pid_t pid, int) {
                             EXPECT_TRUE(wait_for_screen(b, "Press (Enter)")) << what;
                             kill(pid, SIGHUP);
                           }});
  ASSERT_FALSE(r.timed_out) << what << "\n" << r.screen;
  std::string used;
  for (const std::string &line : caller_log_here(b))
    if (line.rfind("Minutes Used: ", 0) == 0)
      used = line.substr(14);
  ASSERT_FALSE(used.empty()) << what << ": no Minutes Used line";
  EXPECT_LE(std::stoi(used), 1) << what;
  std::string user = read_all(b.dir + "/USER");
  ASSERT_EQ(400u, user.size());
  EXPECT_LE(word_at(user, 183), 1) << what << ": minutes used today";
}

void board_for_pcbconv(Board &b) {
  b.write_config(0, 0);
  b.write_db();
}

TEST(PcbconvDoor, LocalSpeedCallerFromDorinfo) {
  Board b;
  board_for_pcbconv(b);
  write_all(b.dir + "/dorinfo1.def", dorinfo("COM0", "0 BAUD"));
  write_all(b.dir + "/EXITINFO.BBS", exitinfo_now());
  ASSERT_EQ(0, run_pcbconv(b));
  door_runs_to_the_end(b, "JOHN SMITH", "06-14-94");
}

TEST(PcbconvDoor, RemoteCallerFromDorinfoOverALineTheTestHolds) {
  Board b;
  board_for_pcbconv(b);
  write_all(b.dir + "/DORINFO1.DEF", dorinfo("COM1", "19200 BAUD"));
  write_all(b.dir + "/EXITINFO.BBS", exitinfo_now());
  ASSERT_EQ(0, run_pcbconv(b));
  // COM1 is a pty whose other side the test holds: the caller's line.
  int line = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(line, 0);
  ASSERT_EQ(0, grantpt(line));
  ASSERT_EQ(0, unlockpt(line));
  std::string port = ptsname(line);
  door_runs_to_the_end(b, "JOHN SMITH", "06-14-94", {{"VELMORAN_COM1", port}});
  fcntl(line, F_SETFL, O_NONBLOCK);
  std::string sent;
  char buffer[4096];
  for (ssize_t n; (n = read(line, buffer, sizeof buffer)) > 0;)
    sent.append(buffer, std::size_t(n));
  close(line);
  EXPECT_TRUE(has(sent, "Sorry BUT you have taken ALL the reports your allowed")) << sent;
}

TEST(PcbconvDoor, LocalCallerFromDoor32) {
  Board b;
  board_for_pcbconv(b);
  write_all(b.dir + "/DOOR32.SYS", "0\r\n0\r\n0\r\nMystic BBS v1.12 A47\r\n3\r\nAnn Lee\r\n"
                                   "Annie\r\n20\r\n45\r\n1\r\n1\r\n");
  ASSERT_EQ(0, run_pcbconv(b, {"--door32"}));
  EXPECT_EQ("", read_all(b.dir + "/ENDPOINT.TXT"));
  door_runs_to_the_end(b, "Ann Lee", today_mmddyy()); // DOOR32.SYS has no date: today
}

// DOOR.SYS as the host writes it: the 52-line form, or its first 31 lines.
std::string doorsys(std::size_t form) {
  std::vector<std::string> l = {"COM0:",
                                "0",
                                "8",
                                "1",
                                "19200",
                                "Y",
                                "N",
                                "Y",
                                "Y",
                                "Bob Ray",
                                "Tulsa, OK",
                                "918-555-0100",
                                "918-555-0199",
                                "HUSH",
                                "20",
                                "77",
                                "06/14/94",
                                "2700",
                                "45",
                                "GR",
                                "23",
                                "N",
                                "1",
                                "1",
                                "12/31/99",
                                "2",
                                "Z",
                                "5",
                                "9",
                                "120",
                                "9999",
                                "01/01/70",
                                "C:\\BBS\\",
                                "C:\\BBS\\GEN\\",
                                "Big Al",
                                "BR",
                                "04:30",
                                "Y",
                                "N",
                                "Y",
                                "7",
                                "0",
                                "06/01/94",
                                now_hhmm(),
                                "21:05",
                                "99",
                                "2",
                                "250",
                                "1300",
                                "Likes cars",
                                "3",
                                "11"};
  l.resize(form);
  std::string out;
  for (const std::string &s : l)
    out += s + "\r\n";
  return out;
}

TEST(PcbconvDoor, AShortCallFromEachDropFileUsesAMinuteNotTheDaySoFar) {
  struct Case {
    const char *what;
    std::vector<std::string> args;
    std::string file, bytes;
  } cases[] = {
      {"DORINFO1.DEF", {}, "DORINFO1.DEF", dorinfo("COM0", "0 BAUD")},
      {"DOOR32.SYS", {"--door32"}, "DOOR32.SYS", "0\n0\n0\nBBS\n3\nAnn Lee\nAnn\n20\n45\n1\n1\n"},
      {"DOOR.SYS", {"--doorsys"}, "DOOR.SYS", doorsys(31)},
  };
  for (const Case &k : cases) {
    Board b;
    board_for_pcbconv(b);
    write_all(b.dir + "/" + k.file, k.bytes);
    write_all(b.dir + "/EXITINFO.BBS", exitinfo_now());
    ASSERT_EQ(0, run_pcbconv(b, k.args)) << k.what;
    hung_up_call_used_a_minute(b, k.what);
  }
}

TEST(PcbconvDoor, CallersFromBothFormsOfDoorSys) {
  for (std::size_t form : {52u, 31u}) {
    Board b;
    board_for_pcbconv(b);
    write_all(b.dir + "/door.sys", doorsys(form));
    ASSERT_EQ(0, run_pcbconv(b, {"--doorsys"})) << form;
    door_runs_to_the_end(b, "Bob Ray", "06-14-94");
  }
}

} // namespace
