// DOOR.SYS in its 52-line and 31-line forms as BBSes write them: the values each field
// gives the PCBoard files, and the files that are refused.
#include "convert/doorsys.h"

#include "common/pcboard_records.h"
#include "convert/drop_lines_for_tests.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// The 52 lines, numbered as the format counts them.
const char *long_form = "COM2:\r\n"            // 1
                        "19200\r\n"            // 2
                        "8\r\n"                // 3
                        "4\r\n"                // 4 node
                        "38400\r\n"            // 5
                        "Y\r\nY\r\nY\r\nY\r\n" // 6-9
                        "Jane Doe\r\n"         // 10
                        "Tulsa, OK\r\n"        // 11
                        "918-555-0100\r\n"     // 12 home phone
                        "918-555-0199\r\n"     // 13 data phone
                        "HUSH\r\n"             // 14 password
                        "50\r\n"               // 15 security
                        "77\r\n"               // 16 times on
                        "06/14/94\r\n"         // 17 last date on
                        "2700\r\n"             // 18 seconds left
                        "45\r\n"               // 19 minutes left
                        "GR\r\n"               // 20
                        "24\r\n"               // 21 page length
                        "N\r\n"                // 22
                        "1,2,3\r\n"            // 23
                        "1\r\n"                // 24
                        "12/31/99\r\n"         // 25 expiration
                        "12\r\n"               // 26
                        "Z\r\n"                // 27
                        "5\r\n"                // 28 uploads
                        "9\r\n"                // 29 downloads
                        "120\r\n"              // 30 KB today
                        "9999\r\n"             // 31
                        "01/01/70\r\n"         // 32
                        "C:\\BBS\\MAIN\r\n"    // 33
                        "C:\\BBS\\GEN\r\n"     // 34
                        "Big Al\r\n"           // 35 sysop
                        "JD\r\n"               // 36
                        "04:30\r\n"            // 37 event time
                        "Y\r\nN\r\nY\r\n"      // 38-40
                        "7\r\n"                // 41
                        "0\r\n"                // 42
                        "06/01/94\r\n"         // 43
                        "23:50\r\n"            // 44 time of this call
                        "21:05\r\n"            // 45 time of the last call
                        "99\r\n"               // 46
                        "2\r\n"                // 47
                        "250\r\n"              // 48 KB up
                        "1300\r\n"             // 49 KB down
                        "Likes cars\r\n"       // 50
                        "3\r\n"                // 51
                        "11\r\n";              // 52

TEST(DoorSys, LongFormFillsEveryFieldWithAHome) {
  doorsys::DoorSys d;
  // An assertion that ends the test, as parse fills d while it checks and a refusal leaves the
  // later members at their defaults.
  ASSERT_EQ("", doorsys::parse(lines(long_form), d));
  EXPECT_EQ(52, d.form);
  pcbconv::CallerFiles c = doorsys::caller_files(d, {8, 0, 0, 0});
  std::vector<std::string> dat = pcbconv::dat_lines(c);
  EXPECT_EQ("Big Al", dat[1]);
  EXPECT_EQ("COM2:", dat[51]);
  EXPECT_EQ("19200", dat[52]);
  EXPECT_EQ("04:30", dat[112]);
  EXPECT_EQ("4", dat[90]);

  pcboard_records::PcbUserRecord u = pcbconv::user_record(c);
  EXPECT_EQ("Jane Doe", u.user_name.trimmed());
  EXPECT_EQ("Tulsa, OK", u.city.trimmed());
  EXPECT_EQ("HUSH", u.password.trimmed());
  EXPECT_EQ("918-555-0199", u.data_phone.trimmed());
  EXPECT_EQ("918-555-0100", u.home_phone.trimmed());
  EXPECT_EQ("940614", u.last_date_on.trimmed());
  EXPECT_EQ("21:05", u.last_time_on.trimmed());
  EXPECT_EQ("991231", u.expiration_date.trimmed());
  EXPECT_EQ(50, u.security_level);
  EXPECT_EQ(77, u.times_on);
  EXPECT_EQ(24, u.page_length);
  EXPECT_EQ(5, u.uploads);
  EXPECT_EQ(9, u.downloads);
  EXPECT_EQ(120, u.unused_115[0]);
  EXPECT_EQ(250, u.download_bytes[0]); // 208: kilobytes uploaded, as the converter's table
  // put32 stores the low byte first: 1300 is 5 * 256 + 20, so byte 0 holds 20 and the 5 goes to
  // byte 1.
  EXPECT_EQ(1300 & 0xFF, u.upload_bytes[0]);

  pcboard_records::PcbSysRecord s = pcbconv::sys_record(c);
  EXPECT_EQ('Y', s.graphics_mode);
  EXPECT_EQ("19200", s.connect_speed.trimmed());
  EXPECT_EQ("Jane", s.first_name.trimmed());
  EXPECT_EQ("23:50", s.logon_time.trimmed());
  EXPECT_EQ(1430, s.logon_minute);
  EXPECT_EQ(0, s.minute_adjustment);
  EXPECT_EQ(45, s.time_allowed);
  EXPECT_EQ('2', s.com_port_char);
}

TEST(DoorSys, ShortFormAndLocalCallers) {
  std::vector<std::string> l = lines(long_form);
  l.resize(31);
  l[0] = "COM0:"; // a local caller
  // In this format the port digit alone makes a caller local; the speed plays no part in it.
  l[1] = "0";
  l[19] = "7E";
  doorsys::DoorSys d;
  ASSERT_EQ("", doorsys::parse(l, d));
  EXPECT_EQ(31, d.form);
  pcbconv::CallerFiles c = doorsys::caller_files(d, {9, 15, 0, 0});
  pcboard_records::PcbSysRecord s = pcbconv::sys_record(c);
  EXPECT_EQ("Local", s.connect_speed.trimmed());
  EXPECT_EQ('7', s.graphics_mode);
  EXPECT_EQ("09:15", s.logon_time.trimmed()); // no time of this call: now
  EXPECT_EQ("SYSOP", pcbconv::dat_lines(c)[1]);
  EXPECT_EQ("NONE", pcbconv::dat_lines(c)[51]);
  EXPECT_EQ("HUSH", pcbconv::user_record(c).password.trimmed());
}

// Each case spoils one line of an otherwise good 52-line file, or keeps one line fewer than the 31
// that parse needs. COM12: fails because port_line takes a single digit, and the blank name
// because it is trimmed before the test for empty.
TEST(DoorSys, MalformedFilesAreRefusedNamingTheLine) {
  struct Case {
    int line; // 0: keep 30 lines only
    const char *text;
    const char *names;
  } cases[] = {
      {0, "", "has 30 lines"},
      {1, "TELNET", "line 1 (COM port)"},
      {1, "COM12:", "line 1 (COM port)"},
      {10, "  ", "no caller is named on line 10"},
      {15, "sysop", "line 15 (security level)"},
      {19, "", "line 19 (minutes left)"},
  };
  for (const Case &k : cases) {
    std::vector<std::string> l = lines(long_form);
    if (k.line == 0)
      l.resize(30);
    else
      l[std::size_t(k.line - 1)] = k.text;
    doorsys::DoorSys d;
    std::string wrong = doorsys::parse(l, d);
    // Looks for a part of the reason only, so the rest of its wording may change while the line it
    // names may not.
    EXPECT_NE(std::string::npos, wrong.find(k.names)) << k.line << " gave: " << wrong;
  }
}

} // namespace
