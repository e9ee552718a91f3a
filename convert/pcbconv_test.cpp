// pcbconv run on DORINFO1.DEF and EXITINFO.BBS: its three files compared byte for byte
// with fixtures written out by hand from the converter's tables, and its failures.
#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <string>
#include <sys/stat.h>

namespace {

using test_support::ScratchDir;

// The path starts from the build directory because run_in changes to the scratch directory, where
// a bare program name would not lead to the binary.
std::string program() {
  return std::string(VELMORAN_BUILD_DIR) + "/convert/pcbconv";
}

// Runs pcbconv with dir.root as its current directory, which is where it looks for its default
// drop files and writes its output. Standard error is kept apart from standard output, so a test
// can check the silence of one and the message on the other.
test_support::Outcome run_in(const ScratchDir &dir, std::vector<std::string> args = {}) {
  test_support::Command c{.argv = {program()}, .cwd = dir.root, .join_stderr = false};
  c.argv.insert(c.argv.end(), args.begin(), args.end());
  return test_support::run(c);
}

// Overwrites in place: the length stays the same as long as at plus the size of bytes lies inside
// b. Bytes running past the end would make the string grow, and the comparison of whole files
// would then fail on the size.
void put_at(std::string &b, std::size_t at, const std::string &bytes) {
  b.replace(at, bytes.size(), bytes);
}
// Two bytes, low byte first. 1300 is 0x0514 and gives 14 05; -2 gives FE FF, so negative values
// work too.
std::string word(int v) {
  return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)};
}
// A length byte followed by the characters, so "04:30" becomes 05 and five characters. Nothing is
// padded here: what follows in the field keeps the filling of the record.
std::string counted(const std::string &s) {
  return std::string(1, char(s.size())) + s;
}

// An EXITINFO.BBS record with the fields pcbconv reads; the rest filled with 0xEE so that
// a byte taken from the wrong place shows.
struct Exit {
  // The fixtures fill this by position, so a change in the order of the fields must be made in
  // them too. A password of 15 characters with its length byte takes 303 to 318 and ends right
  // where the data phone begins.
  std::string password, data_phone, home_phone, last_time, last_date;
  // Narrowed when the record is built: the counts and kilobytes to 16 bits, screen_length and
  // event_flag to one byte.
  int calls, uploads, downloads, kb_up, kb_down, kb_today, screen_length;
  std::string event_time;
  int event_flag;
  std::string logon_time;
};
std::string exitinfo_bytes(const Exit &e) {
  // 453 bytes are one whole record; the I/O failure test cuts off a single byte to get a short
  // read.
  std::string b(453, char(0xEE));
  put_at(b, 303, counted(e.password));
  put_at(b, 319, counted(e.data_phone));
  put_at(b, 332, counted(e.home_phone));
  put_at(b, 345, counted(e.last_time));
  put_at(b, 351, counted(e.last_date));
  put_at(b, 375, word(e.calls));
  put_at(b, 377, word(e.uploads));
  put_at(b, 379, word(e.downloads));
  put_at(b, 381, word(e.kb_up));
  put_at(b, 383, word(e.kb_down));
  put_at(b, 385, word(e.kb_today));
  b[389] = char(e.screen_length);
  put_at(b, 400, counted(e.event_time));
  b[408] = char(e.event_flag);
  put_at(b, 420, counted(e.logon_time));
  return b;
}

// PCBOARD.DAT as the table gives it, line by line, with the five lines that vary.
std::string expected_dat(const std::string &sysop, const std::string &port,
                         const std::string &speed, const std::string &bbs,
                         const std::string &event) {
  std::string l = "*** PCBoard Version 14.0 data file ***\n" + sysop + "\nSYSOP\n-1\n-1\n";
  for (int i = 6; i <= 23; ++i)
    l += "100\n";
  l += "\n\n\n\n\n";
  l += "USER\nCALLER\nCNAMES\nPWRD\nFSEC\nUPSEC\nTCAN\nWELCOME\nNEWUSER\nCLOSED\nWARNING\n"
       "EXPIRED\nUSERNET.DAT\nCNFN\nNEWASK\nNEWREG\nPCBPROT.DAT\nDOWNLOAD.TXT\nSCRIPT0\n"
       "ANSWER0\nPCBML.DAT\nGTOPIC.DAT\n";                    // 29-50
  l += "15\n" + port + "\n" + speed + "\n0\nATH0\nATH1\n";    // 51-56
  l += "0\n0\n0\n0\n0\n0\n0\n0\n0\n";                         // 57-65
  l += "00:01\n23:59\n";                                      // 66-67
  l += "0\n0\n-1\n0\n0\n-1\n0\n0\n-1\n0\n0\n-1\n";            // 68-79
  l += "0\n-1\n-1\n-1\n-1\n0\n-1\n-1\n0\n5\n0\n0\n20\n5\n";   // 80-93
  l += bbs + "\nPCBVIEW.BAT\nZIP\n";                          // 94-96
  l += "\n\n\n\n\n\n\n\n\n\n\n";                              // 97-107
  l += "0\n99\n37\n0\n0\n" + event + "\n10\n0\n0\n8\n0\n1\n"; // 108-119
  for (int i = 120; i <= 148; ++i)
    l += "0\n";
  l += "20\n0\n";
  std::string crlf;
  for (char c : l)
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return crlf;
}

// The two sysop lines come out joined as "MAX POWER", "COM2" as "COM2:" and "19200 BAUD" as
// "19200". The 1 in the tenth line gives the graphics letter Y, where the local fixture's 0 gives
// N.
const std::string dorinfo_remote = "THE GARAGE BBS\r\nMAX\r\nPOWER\r\nCOM2\r\n19200 BAUD\r\n"
                                   "0\r\nJOHN\r\nSMITH\r\nSPRINGFIELD, IL\r\n1\r\n40\r\n45\r\n";
const std::string dorinfo_local = "THE GARAGE BBS\r\nMAX\r\nPOWER\r\nCOM0\r\n0 BAUD\r\n"
                                  "0\r\nJOHN\r\nSMITH\r\nSPRINGFIELD, IL\r\n0\r\n40\r\n45 \r\n";

// The values are chosen to show mistakes: the password is longer than the 12 characters USER
// keeps, 312 calls need both bytes of their word, and kb_today is negative so that its widening to
// 32 bits is tested.
const Exit exit_remote{"ABCDEFGHIJKLMNO",
                       "217-555-0101",
                       "217-555-0199",
                       "21:05",
                       "06-14-94",
                       312,
                       7,
                       19,
                       250,
                       1300,
                       -2,
                       24,
                       "04:30",
                       1,
                       "23:50"};
// Covers the empty cases: no data phone and no event time, each a zero length byte with the 0xEE
// filling behind it.
const Exit exit_local{"SECRET", "", "555-1234", "09:00", "12-31-93", 1, 0,      0,
                      0,        0,  0,          23,      "",         0, "08:07"};

// The USER record as the table gives it for the remote caller.
std::string expected_user_remote() {
  // Bytes not set below are expected to be zero, so the comparison also catches stray data between
  // the fields.
  std::string u(400, '\0');
  // The text fields are padded with blanks and adjoin: 25 for the name, 24 for the city, 12 for
  // the password and 13 for each phone, which ends at 87 where the date begins.
  put_at(u, 0, "JOHN SMITH               ");
  put_at(u, 25, "SPRINGFIELD, IL         ");
  put_at(u, 49, "ABCDEFGHIJKL"); // the first 12 of 15
  put_at(u, 61, "217-555-0101 ");
  put_at(u, 74, "217-555-0199 ");
  put_at(u, 87, "940614"); // YYMMDD, as the door reads it
  put_at(u, 93, "21:05");
  put_at(u, 98, "NN");
  u[100] = 0;
  put_at(u, 101, "940614");
  u[107] = 40;
  put_at(u, 108, word(312));
  u[110] = 24;
  put_at(u, 111, word(7));
  put_at(u, 113, word(19));
  put_at(u, 115, std::string("\xFE\xFF\xFF\xFF", 4)); // -2 widened
  put_at(u, 123, std::string(60, ' '));
  put_at(u, 183, word(0)); // minutes used today: the door adds the call's
  put_at(u, 185, "940614");
  u[191] = 40;
  // The length is given because the text holds zero bytes; without it the string would stop after
  // the first 01. It is three groups of 01 and four zeros, ending at 208.
  put_at(u, 193, std::string("\x01\0\0\0\0\x01\0\0\0\0\x01\0\0\0\0", 15));
  put_at(u, 208, word(250));
  put_at(u, 216, word(1300));
  u[224] = 'N';
  return u;
}

std::string expected_sys_remote() {
  std::string s(128, '\0');
  // The graphics letter is at 11, the speed at 13 and the connect speed at 18, five characters
  // each, so the text ends at 23 where the next word begins.
  put_at(s, 0, "-1 0-1-1  0Y 1920019200");
  put_at(s, 23, word(1));
  put_at(s, 25, "JOHN           ");
  put_at(s, 40, "ABCDEFGHIJKL");
  put_at(s, 52, word(1430)); // the call began at 23:50
  put_at(s, 54, word(0));
  put_at(s, 56, "23:50");
  put_at(s, 61, word(45));
  put_at(s, 63, word(9999));
  // Four blanks and the name padded to 25, so the name itself starts at 84 and the field ends at
  // 109.
  put_at(s, 80, "    JOHN SMITH               ");
  put_at(s, 109, word(1430));
  // The event time, then " 0", then the event flag, which is "-1" when set.
  put_at(s, 112, "04:30 0-1");
  // The port digit, from COM2.
  s[125] = '2';
  return s;
}

class PcbconvTest : public ::testing::Test {
protected:
  // GoogleTest makes a new fixture object for each TEST_F, so the tests do not share this member.
  ScratchDir dir{"velm-pcbconv"};
};

TEST_F(PcbconvTest, RemoteCallerGivesTheTablesFilesByteForByte) {
  dir.put("DORINFO1.DEF", dorinfo_remote);
  dir.put("EXITINFO.BBS", exitinfo_bytes(exit_remote));
  test_support::Outcome o = run_in(dir);
  EXPECT_EQ(0, o.status);
  EXPECT_EQ("", o.output); // nothing on the screen
  EXPECT_EQ("", o.error);
  EXPECT_EQ(expected_dat("MAX POWER", "COM2:", "19200", "THE GARAGE BBS", "04:30"),
            dir.get("PCBOARD.DAT"));
  EXPECT_EQ(expected_user_remote(), dir.get("USER"));
  EXPECT_EQ(expected_sys_remote(), dir.get("PCBOARD.SYS"));
}

TEST_F(PcbconvTest, LocalCallerOnComZeroAtZeroBaud) {
  // Lower-case input names are found; an existing lower-case output is replaced.
  dir.put("dorinfo1.def", dorinfo_local);
  dir.put("exitinfo.bbs", exitinfo_bytes(exit_local));
  // Longer than the 128 bytes of the new record, so an old tail left behind would show. The file
  // is read back under the same lower-case name, which fails if the output went to a second file
  // beside it.
  dir.put("pcboard.sys", std::string(300, 'x'));
  test_support::Outcome o = run_in(dir);
  EXPECT_EQ(0, o.status);
  EXPECT_EQ("", o.output + o.error);
  EXPECT_EQ(expected_dat("MAX POWER", "NONE", "0", "THE GARAGE BBS", ""), dir.get("PCBOARD.DAT"));

  std::string s(128, '\0');
  put_at(s, 0, "-1 0-1-1  0N 0    Local"); // 0 padded to five, "Local" at 18
  put_at(s, 23, word(1));
  put_at(s, 25, "JOHN           ");
  put_at(s, 40, "SECRET      ");
  put_at(s, 52, word(8 * 60 + 7));
  put_at(s, 56, "08:07");
  put_at(s, 61, word(0)); // "45 " is not a plain integer
  put_at(s, 63, word(9999));
  put_at(s, 80, "    JOHN SMITH               ");
  put_at(s, 109, word(8 * 60 + 7));
  put_at(s, 112,
         "     "
         " 0"
         "0 "); // no event time; a clear flag is "0 "
  s[125] = '0';
  EXPECT_EQ(s, dir.get("pcboard.sys"));

  std::string u = dir.get("USER");
  // Stops the test here if the size is wrong, since substr throws when it starts past the end.
  ASSERT_EQ(400u, u.size());
  EXPECT_EQ("931231", u.substr(87, 6));
  EXPECT_EQ("SECRET      ", u.substr(49, 12));
  // Both phone fields at once: 13 blanks for the empty data phone, then the home phone padded to
  // 13.
  EXPECT_EQ("             555-1234     ", u.substr(61, 26));
  EXPECT_EQ(char(23), u[110]);
  EXPECT_EQ(word(0), u.substr(183, 2));
}

// Every drop file's dates reach the USERS record as YYMMDD, the form the door reads
// (and writes at logoff); the call starts at its logon time with no minute adjustment.
TEST_F(PcbconvTest, EveryDropFileWritesYymmddDatesAndTheLogonMinute) {
  const std::time_t t = std::time(nullptr);
  char today[8];
  std::strftime(today, sizeof today, "%y%m%d", std::localtime(&t));
  std::string doorsys_31; // DOOR.SYS, 31-line form: last call 06/14/94, expiry 12/31/1999
  for (int line = 1; line <= 31; ++line)
    doorsys_31 += std::string(line == 1    ? "COM1:"
                              : line == 10 ? "Bob Ray"
                              : line == 15 ? "20"
                              : line == 17 ? "06/14/94"
                              : line == 19 ? "45"
                              : line == 25 ? "12/31/1999"
                                           : "0") +
                  "\r\n";
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> files;
    // DOOR32.SYS is converted with the clock's date, so today is expected for both; the
    // DORINFO1.DEF case expects the last call's date for both.
    std::string last_date, expiration;
  } cases[] = {
      {{},
       {{"DORINFO1.DEF", dorinfo_remote}, {"EXITINFO.BBS", exitinfo_bytes(exit_remote)}},
       "940614",
       "940614"},
      {{"--door32"},
       {{"DOOR32.SYS", "0\n0\n0\nBBS\n1\nAnn Lee\nAnn\n20\n45\n1\n1\n"}},
       today,
       today},
      {{"--doorsys"}, {{"DOOR.SYS", doorsys_31}}, "940614", "991231"},
  };
  for (const Case &k : cases) {
    // A directory for each case, so that no drop file or output of the case before is picked up.
    ScratchDir d{"velm-pcbconv"};
    for (const auto &[name, bytes] : k.files)
      d.put(name, bytes);
    ASSERT_EQ(0, run_in(d, k.args).status) << k.files.begin()->first;
    const std::string u = d.get("USER"), s = d.get("PCBOARD.SYS");
    EXPECT_EQ(k.last_date, u.substr(87, 6)) << k.files.begin()->first;
    EXPECT_EQ(k.last_date, u.substr(101, 6)) << k.files.begin()->first;
    EXPECT_EQ(k.expiration, u.substr(185, 6)) << k.files.begin()->first;
    // The expected minute is worked out from the HH:MM text in the same file, because two of the
    // cases take the time from the clock. "23:50" gives 23 * 60 + 50 = 1430, stored as 96 05.
    const int logon = std::stoi(s.substr(56, 2)) * 60 + std::stoi(s.substr(59, 2));
    EXPECT_EQ(word(logon), s.substr(52, 2)) << k.files.begin()->first << " logon minute";
    EXPECT_EQ(word(0), s.substr(54, 2)) << k.files.begin()->first << " minute adjustment";
    EXPECT_EQ(word(0), u.substr(183, 2)) << k.files.begin()->first << " minutes used today";
  }
}

TEST_F(PcbconvTest, OverlongCountedStringsAreCutToTheirFields) {
  Exit e = exit_remote;
  std::string b = exitinfo_bytes(e);
  // Only the length byte changes; the characters stay. Taken at its word, 200 would run through
  // the home phone and the fields after it.
  b[319] = char(200); // data phone: far past its 12 characters
  b[345] = char(9);   // last time: 5 at most
  dir.put("DORINFO1.DEF", dorinfo_remote);
  dir.put("EXITINFO.BBS", b);
  ASSERT_EQ(0, run_in(dir).status);
  std::string u = dir.get("USER");
  // The 12 characters that fit and the blank that fills the thirteenth place.
  EXPECT_EQ("217-555-0101 ", u.substr(61, 13));
  EXPECT_EQ("21:05", u.substr(93, 5));
}

TEST_F(PcbconvTest, IoFailuresEndWithTheReportAndTheErrorNumber) {
  // A missing DORINFO1.DEF: DOS error 2, after EXITINFO.BBS was read; nothing written.
  dir.put("EXITINFO.BBS", exitinfo_bytes(exit_remote));
  test_support::Outcome o = run_in(dir);
  EXPECT_EQ(2, o.status);
  EXPECT_NE(std::string::npos, o.error.find("I/O error 2")) << o.error;
  EXPECT_NE(std::string::npos, o.error.find("DORINFO1.DEF")) << o.error;
  // Both drop files are read before the first write, so a failed read leaves no output.
  EXPECT_FALSE(test_support::exists(dir.path("PCBOARD.DAT")));

  // An EXITINFO.BBS shorter than one record: disk read error 100.
  dir.put("DORINFO1.DEF", dorinfo_remote);
  dir.put("EXITINFO.BBS", exitinfo_bytes(exit_remote).substr(0, 452));
  o = run_in(dir);
  EXPECT_EQ(100, o.status);
  EXPECT_NE(std::string::npos, o.error.find("EXITINFO.BBS")) << o.error;
  EXPECT_FALSE(test_support::exists(dir.path("PCBOARD.DAT")));

  // PCBOARD.SYS that cannot be created: PCBOARD.DAT and USER stay as written.
  dir.put("EXITINFO.BBS", exitinfo_bytes(exit_remote));
  // A directory of that name blocks the creation of the file. PCBOARD.SYS is written last, which
  // is why the other two can be checked as complete below.
  ASSERT_EQ(0, mkdir(dir.path("PCBOARD.SYS").c_str(), 0700));
  o = run_in(dir);
  EXPECT_NE(0, o.status);
  EXPECT_NE(std::string::npos, o.error.find("PCBOARD.SYS")) << o.error;
  EXPECT_EQ(400u, dir.get("USER").size());
  EXPECT_EQ(expected_dat("MAX POWER", "COM2:", "19200", "THE GARAGE BBS", "04:30"),
            dir.get("PCBOARD.DAT"));
}

TEST_F(PcbconvTest, Door32WritesTheFilesAndOneEndpointLine) {
  dir.put("door32.sys", "2\r\n0012\r\n38400\r\nMystic BBS v1.12\r\n12\r\nJohn Smith\r\n"
                        "Jsmith\r\n30\r\n45\r\n1\r\n3\r\n");
  test_support::Outcome o = run_in(dir, {"--door32"});
  EXPECT_EQ(0, o.status) << o.error;
  EXPECT_EQ("", o.output + o.error);
  EXPECT_EQ("COM1=telnet:12\n", dir.get("ENDPOINT.TXT"));
  EXPECT_EQ(400u, dir.get("USER").size());
  EXPECT_EQ(128u, dir.get("PCBOARD.SYS").size());

  // A local caller leaves the endpoint file empty (a stale line from a remote call goes).
  dir.put("elsewhere.sys", "0\n0\n0\nBBS\n1\nSysop Sam\nSam\n255\n120\n0\n1\n");
  // Runs in the same directory, where ENDPOINT.TXT still holds the line of the first call, and
  // passes the drop file's path as the second argument.
  o = run_in(dir, {"--door32", dir.path("elsewhere.sys")});
  EXPECT_EQ(0, o.status) << o.error;
  EXPECT_EQ("", dir.get("ENDPOINT.TXT"));
  EXPECT_EQ("Local", dir.get("PCBOARD.SYS").substr(18, 5));
}

TEST_F(PcbconvTest, MissingAndMalformedDropFilesAreToldApart) {
  struct Case {
    std::vector<std::string> args;
    // An empty file name means that no drop file is put in the directory.
    std::string file, bytes;
    int status;
    std::string says;
  } cases[] = {
      {{"--door32"}, "", "", 2, "I/O error 2 (file not found) on DOOR32.SYS"},
      {{"--doorsys"}, "", "", 2, "I/O error 2 (file not found) on DOOR.SYS"},
      {{"--door32"},
       "DOOR32.SYS",
       "2\n`reboot`\n38400\nB\n1\nA B\nA\n1\n1\n1\n1\n",
       13,
       "DOOR32.SYS is not a usable drop file: line 2 (comm handle) is \"`reboot`\""},
      {{"--doorsys"},
       "DOOR.SYS",
       "COM1:\r\n2400\r\n",
       13,
       "DOOR.SYS is not a usable drop file: it has 2 lines"},
      {{"--bogus"}, "", "", 1, "usage: pcbconv"},
  };
  for (const Case &k : cases) {
    ScratchDir d{"velm-pcbconv"};
    if (!k.file.empty())
      d.put(k.file, k.bytes);
    test_support::Outcome o = run_in(d, k.args);
    EXPECT_EQ(k.status, o.status) << k.args[0] << " " << k.file;
    // Looked for as a part of the output, so says need only hold the telling piece of the message.
    EXPECT_NE(std::string::npos, o.error.find(k.says)) << o.error;
    // Each of these cases ends before the writing starts, so neither output may exist.
    EXPECT_FALSE(test_support::exists(d.path("PCBOARD.DAT")));
    EXPECT_FALSE(test_support::exists(d.path("ENDPOINT.TXT")));
  }
}

} // namespace
