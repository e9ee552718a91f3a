// Tests of the door settings reader: defaults for empty and missing lines, the
// number and sign rules, the 80- and 64-character limits, whole paths, and a missing file.
#include "common/door_config.h"
#include "tests/support/scratch_dir.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

using door_config::config;

class DoorConfigTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(scratch.root.empty());
    root = scratch.root;
    ASSERT_EQ(chdir(root.c_str()), 0);
  }
  void read(const std::string &bytes) {
    std::ofstream(root + "/VELMORAN.CNF", std::ios::binary) << bytes;
    door_config::read_door_config(root + "/velmoran.cnf");
  }
  test_support::ScratchDir scratch{"door_config"};
  std::string root;
};

TEST_F(DoorConfigTest, ReadsAllSevenLines) {
  read("Interrupt\r\nC:\\WORK\r\nC:\\DOOR\\USERS.DAT\r\n10\r\n-3\r\nDOOR."
       "LOG\r\nYes\r\nextra\r\n\x1a");
  EXPECT_EQ(config.Interface, "Interrupt");
  EXPECT_EQ(config.WorkDir, "C:\\WORK");
  EXPECT_EQ(config.UserFile, "C:\\DOOR\\USERS.DAT");
  EXPECT_EQ(config.Security, 10);
  EXPECT_EQ(config.MaxReport, -3);
  EXPECT_EQ(config.LogFile, "DOOR.LOG");
  EXPECT_EQ(config.Display, "Y");
}

TEST_F(DoorConfigTest, ShortFileGivesDefaults) {
  read("BIOS\r\n\r\nUSERS\r\n\x1a");
  EXPECT_EQ(config.Interface, "BIOS");
  EXPECT_EQ(config.WorkDir, root); // the current directory when read
  EXPECT_EQ(config.UserFile, "USERS");
  EXPECT_EQ(config.Security, 0);
  EXPECT_EQ(config.MaxReport, 5);
  EXPECT_EQ(config.LogFile, "VELMORAN.LOG");
  EXPECT_EQ(config.Display, "N");

  read("");
  EXPECT_EQ(config.Interface, "BIOS");
  EXPECT_EQ(config.UserFile, "VELMORAN.USR");
}

TEST_F(DoorConfigTest, NumberSignAndDisplayRules) {
  struct Case {
    const char *line4, *line5, *line6, *line7;
    int security, max_report;
    const char *display;
  } cases[] = {
      {"0", "5", "VELMORAN.LOG", "N", 0, 5, "N"},
      {"", "-5", "", "y", 0, -5, "Y"},
      {"x", " -5", "L", "n", 0, 5, "N"},
      {"-20", "5-", "L", "", 20, 5, "N"}, // line 4 has no sign rule
      {"1,000", "-0", "L", "Q", 1000, 0, "N"},
      {"level 7", "10 reports", "L", "Y", 7, 10, "Y"},
      {"70000", "letters", "L", "Y", 4464, 0, "Y"}, // low 16 bits; no digits give 0
  };
  for (const Case &c : cases) {
    read(std::string("BIOS\r\nW\r\nU\r\n") + c.line4 + "\r\n" + c.line5 + "\r\n" + c.line6 +
         "\r\n" + c.line7 + "\r\n");
    EXPECT_EQ(config.Security, c.security) << c.line4;
    EXPECT_EQ(config.MaxReport, c.max_report) << c.line5;
    EXPECT_EQ(config.Display, c.display) << c.line7;
  }
}

TEST_F(DoorConfigTest, LongLinesAreCutButPathsAreTakenWhole) {
  std::string hundred(100, 'i');
  std::string user_file = "/srv/bbs/doors/" + std::string(60, 'u') + "/VELMORAN.USR";
  std::string work_dir = "/srv/" + std::string(250, 'w');
  std::string log_file = "/var/log/" + std::string(90, 'l') + "/VELMORAN.LOG";
  read(hundred + "\r\n" + work_dir + "\r\n" + user_file + "\r\n1\r\n2\r\n" + log_file + "\r\n");
  EXPECT_EQ(config.Interface, std::string(64, 'i'));
  EXPECT_EQ(config.WorkDir, work_dir); // the rest of line 1 was skipped, not taken as line 2
  EXPECT_EQ(config.UserFile, user_file);
  EXPECT_EQ(config.LogFile, log_file);
  EXPECT_EQ(config.MaxReport, 2);
  EXPECT_TRUE(config.too_long.empty());
}

// A path longer than a path text holds is never cut to another name: the setting
// stays empty and is named, the lines after it are still read in their places.
TEST_F(DoorConfigTest, PathTooLongToHoldIsNamedNotCut) {
  const std::string fits(255, 'f');
  const std::string over(256, 'o');
  struct Case {
    std::string work, user, log;
    const char *too_long;
  } cases[] = {
      {fits, fits, fits, ""},
      {"W", over + "/VELMORAN.USR", "L", "UserFile"},
      {over, "U", over, "WorkDir"},
      {"W", "U", over, "LogFile"},
  };
  for (const Case &c : cases) {
    read("BIOS\r\n" + c.work + "\r\n" + c.user + "\r\n1\r\n-4\r\n" + c.log + "\r\nY\r\n");
    EXPECT_EQ(config.too_long, c.too_long) << c.too_long;
    EXPECT_EQ(config.WorkDir, c.work.size() > 255 ? "" : c.work);
    EXPECT_EQ(config.UserFile, c.user.size() > 255 ? "" : c.user);
    EXPECT_EQ(config.LogFile, c.log.size() > 255 ? "" : c.log);
    EXPECT_EQ(config.MaxReport, -4);
    EXPECT_EQ(config.Display, "Y");
  }
}

TEST_F(DoorConfigTest, UnopenableFileEndsWithItsDosError) {
  EXPECT_EXIT(door_config::read_door_config(root + "/NONE.CNF"), ::testing::ExitedWithCode(2),
              "NONE.CNF");
  EXPECT_EXIT(door_config::read_door_config(root), ::testing::ExitedWithCode(5), "access denied");
}

} // namespace
