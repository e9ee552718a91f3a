// DOOR32.SYS as BBSes write it: the values it gives the PCBoard files, the endpoint line
// for the start script, and the files that are refused (a hostile one runs nothing).
#include "convert/door32.h"

#include "common/pcboard_records.h"
#include "convert/drop_lines_for_tests.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

std::string bytes_at(const std::string &b, std::size_t at, std::size_t n) {
  return b.substr(at, n);
}

std::string sys_bytes(const pcbconv::CallerFiles &c) {
  std::uint8_t b[pcboard_records::pcb_sys_size];
  pcboard_records::encode_pcb_sys(pcbconv::sys_record(c), b);
  return std::string(reinterpret_cast<char *>(b), sizeof b);
}
std::string user_bytes(const pcbconv::CallerFiles &c) {
  std::uint8_t b[pcboard_records::pcb_user_size];
  pcboard_records::encode_pcb_user(pcbconv::user_record(c), b);
  return std::string(reinterpret_cast<char *>(b), sizeof b);
}

// A telnet caller as a Linux BBS writes the file (CR LF, the socket handle inherited).
const char *telnet_file = "2\r\n7\r\n38400\r\nMystic BBS v1.12 A47\r\n12\r\nJohn Smith\r\n"
                          "Jsmith\r\n30\r\n45\r\n1\r\n3\r\n";

TEST(Door32, TelnetCallerGivesComOneAndTheEndpointLine) {
  door32::Door32 d;
  ASSERT_EQ("", door32::parse(lines(telnet_file), d));
  EXPECT_EQ("COM1=telnet:7", door32::endpoint_line(d));
  pcbconv::CallerFiles c = door32::caller_files(d, {1994, 6, 14}, {23, 50, 0, 0});
  std::vector<std::string> dat = pcbconv::dat_lines(c);
  EXPECT_EQ("COM1:", dat[51]);
  EXPECT_EQ("38400", dat[52]);
  EXPECT_EQ("Mystic BBS v1.12 A47", dat[93]);
  EXPECT_EQ("-1", dat[89]); // node 3: a network node, caller log CALLER3
  EXPECT_EQ("3", dat[90]);

  std::string s = sys_bytes(c);
  EXPECT_EQ("Y", bytes_at(s, 11, 1));
  EXPECT_EQ("3840038400", bytes_at(s, 13, 10));
  EXPECT_EQ(std::string("\x01\x00", 2), bytes_at(s, 23, 2));
  EXPECT_EQ("John           ", bytes_at(s, 25, 15));
  EXPECT_EQ(std::string("\x96\x05", 2), bytes_at(s, 52, 2)); // 23:50 is minute 1430
  EXPECT_EQ(std::string("\x00\x00", 2), bytes_at(s, 54, 2));
  EXPECT_EQ("23:50", bytes_at(s, 56, 5));
  EXPECT_EQ(std::string("\x2D\x00", 2), bytes_at(s, 61, 2)); // 45 minutes
  EXPECT_EQ("John Smith               ", bytes_at(s, 84, 25));
  EXPECT_EQ("1", bytes_at(s, 125, 1));

  std::string u = user_bytes(c);
  EXPECT_EQ("John Smith               ", bytes_at(u, 0, 25));
  EXPECT_EQ("940614", bytes_at(u, 87, 6));
  EXPECT_EQ("940614", bytes_at(u, 185, 6));
  EXPECT_EQ(char(30), u[107]); // security
  EXPECT_EQ(char(23), u[110]);
}

TEST(Door32, CommTypesAndTheFormsOfTheTimeLeft) {
  struct Case {
    const char *file;
    const char *endpoint;
    int minutes;
    char graphics;
    const char *connect;
  } cases[] = {
      // A local caller: no port, "Local", no endpoint.
      {"0\n0\n0\nBBS\n1\nSysop Sam\nSam\n255\n120\n0\n1\n", "", 120, 'N', "Local"},
      // A serial caller: the inherited descriptor as raw bytes.
      {"1\n5\n19200\nBBS\n1\nAnn Lee\nAnn\n10\n60\n1\n1\n", "COM1=fd:5", 60, 'Y', "19200"},
      // Time left written as seconds (above a day's 1440 minutes): 5400 s is 90 min.
      {"2\n0009\n115200\nBBS\n1\nAnn Lee\nAnn\n10\n5400\n1\n1\n", "COM1=telnet:9", 90, 'Y',
       "11520"},
      // No real name: the handle names the caller.
      {"2\n4\n38400\nBBS\n1\n\nNightOwl\n10\n30\n3\n2\n", "COM1=telnet:4", 30, 'Y', "38400"},
  };
  for (const Case &k : cases) {
    door32::Door32 d;
    ASSERT_EQ("", door32::parse(lines(k.file), d)) << k.file;
    EXPECT_EQ(k.endpoint, door32::endpoint_line(d)) << k.file;
    pcbconv::CallerFiles c = door32::caller_files(d, {2024, 1, 2}, {8, 0, 0, 0});
    pcboard_records::PcbSysRecord s = pcbconv::sys_record(c);
    EXPECT_EQ(k.minutes, s.time_allowed) << k.file;
    EXPECT_EQ(k.graphics, s.graphics_mode) << k.file;
    EXPECT_EQ(k.connect, s.connect_speed.trimmed()) << k.file;
    EXPECT_FALSE(s.first_name.trimmed().empty()) << k.file;
  }
}

TEST(Door32, MalformedFilesAreRefusedNamingTheLine) {
  struct Case {
    const char *file;
    const char *names;
  } cases[] = {
      {"2\n7\n38400\n", "has 3 lines"},
      {"3\n7\n38400\nBBS\n1\nA B\nA\n10\n30\n1\n1\n", "line 1 (comm type)"},
      // A hostile handle: nothing of it reaches the endpoint line.
      {"2\n5; rm -rf /\n38400\nBBS\n1\nA B\nA\n10\n30\n1\n1\n", "line 2 (comm handle)"},
      {"2\n$(reboot)\n38400\nBBS\n1\nA B\nA\n10\n30\n1\n1\n", "line 2 (comm handle)"},
      {"2\n-3\n38400\nBBS\n1\nA B\nA\n10\n30\n1\n1\n", "line 2 (comm handle)"},
      {"2\n99999999999\n38400\nBBS\n1\nA B\nA\n10\n30\n1\n1\n", "line 2 (comm handle)"},
      {"2\n7\n38400\nBBS\n1\nA B\nA\nhigh\n30\n1\n1\n", "line 8 (security level)"},
      {"2\n7\n38400\nBBS\n1\nA B\nA\n10\nlots\n1\n1\n", "line 9 (time left)"},
      {"2\n7\n38400\nBBS\n1\n \n\n10\n30\n1\n1\n", "no caller"},
  };
  for (const Case &k : cases) {
    door32::Door32 d;
    std::string wrong = door32::parse(lines(k.file), d);
    EXPECT_NE(std::string::npos, wrong.find(k.names)) << k.file << " gave: " << wrong;
  }
}

} // namespace
