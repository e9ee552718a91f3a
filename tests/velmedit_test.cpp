// velmedit inside a real terminal (tmux): start it in a door directory, change MaxReport,
// write VELMORAN.CNF, quit; the terminal's modes are as they were before it ran. Modify
// open on a caller while a real door delivers him a report keeps the door's count.
#include "tests/spine_board.h"
#include "tests/support/programs.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/terminal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

std::string editor_program() {
  return test_support::program_path("editor/velmedit");
}

using spine::has;

TEST(VelmeditTerminal, ChangeMaxReportWriteAndQuit) {
  if (!test_support::tmux_available())
    GTEST_SKIP() << "tmux is missing";
  ASSERT_TRUE(test_support::exists(editor_program())) << editor_program() << " is not built";
  test_support::ScratchDir dir("velmedit_e2e");
  dir.put("Velmoran.cnf", "BIOS\r\nC:\\WORK\r\nVELMORAN.USR\r\n0\r\n5\r\nVELMORAN.LOG\r\nN\r\n");
  const std::string command =
      "cd " + test_support::shell_quoted(dir.root) +
      " && stty -g > modes.before && env -u VELMORAN_LOCAL_KEYS"
      " -u VELMORAN_SCREEN_DUMP LC_ALL=C.UTF-8 " +
      editor_program() +
      "; echo editor-ended-$?; stty -g > modes.after; echo modes-saved; read stay";
  test_support::Terminal terminal;
  ASSERT_TRUE(terminal.start({.command = command}));
  using std::chrono::seconds;
  std::string s = terminal.wait_for_all(
      {"Velmoran Editor Version 1.0Beta", "monitor in video mode"}, seconds(20));
  ASSERT_TRUE(has(s, "monitor in video mode")) << s;
  terminal.keys("Enter"); // ends the title's wait
  s = terminal.wait_for_all({"Use arrow keys to change selection", "Configure"}, seconds(20));
  ASSERT_TRUE(has(s, "Configure")) << s;
  terminal.keys("c");
  s = terminal.wait_for_all({"Configuration Editor", "MaxReport", "OutputConf"}, seconds(20));
  ASSERT_TRUE(has(s, "MaxReport")) << s;
  terminal.keys("m");
  s = terminal.wait_for_all({"Maximum Reports = 5", "Enter New Maximum:"}, seconds(20));
  ASSERT_TRUE(has(s, "Enter New Maximum:")) << s;
  terminal.keys("3 Enter");
  s = terminal.wait_for("OutputConf", seconds(20));
  terminal.keys("o");
  s = terminal.wait_for_all({"Create new configuration file (Y/n):", "Maximum Reports        = 3"},
                            seconds(20));
  ASSERT_TRUE(has(s, "Maximum Reports        = 3")) << s;
  terminal.keys("Enter");
  s = terminal.wait_for("OutputConf", seconds(20));
  terminal.keys("Left"); // from the configuration pull-down straight to the Exit window
  s = terminal.wait_for(" Exit ", seconds(20));
  terminal.keys("q");
  s = terminal.wait_for("modes-saved", seconds(20));
  ASSERT_TRUE(has(s, "editor-ended-0")) << s;
  EXPECT_FALSE(has(s, "Use arrow keys")) << s; // the editor's screen is gone
  EXPECT_EQ(dir.get("VELMORAN.CNF"),
            "BIOS\r\nC:\\WORK\r\nVELMORAN.USR\r\n0\r\n3\r\nVELMORAN.LOG\r\nN\r\n");
  EXPECT_EQ(dir.get("VELMORAN.BAK"),
            "BIOS\r\nC:\\WORK\r\nVELMORAN.USR\r\n0\r\n5\r\nVELMORAN.LOG\r\nN\r\n");
  // The terminal's modes are back: the same settings before and after.
  EXPECT_EQ(dir.get("modes.after"), dir.get("modes.before"));
}

// The sysop opens Modify on JOHN DOE (0 of 1); a door node delivers JOHN DOE his report
// (1 of 1) while the editor waits; Enter, Enter keeps the counts as shown, and the file
// still holds the door's count, so the quota is not beaten.
TEST(VelmeditTerminal, ModifyKeepsAReportADoorCountedMeanwhile) {
  if (!test_support::tmux_available())
    GTEST_SKIP() << "tmux is missing";
  ASSERT_TRUE(test_support::exists(editor_program())) << editor_program() << " is not built";
  ASSERT_TRUE(test_support::exists(spine::door_program()))
      << spine::door_program() << " is not built";
  spine::Board b("velmedit_door");
  b.write_dat();
  b.write_sys({.first = "JOHN", .full = "JOHN DOE"});
  b.write_users({{"SYSOP", 100}, {"JOHN DOE", 10}});
  b.write_config(0, 1);
  spine::write_all(b.dir + "/src/Acme/Roadster/Base 2dr.txt",
                   "1995 ACME ROADSTER BASE\nDEALER INVOICE REPORT\n");
  const auto db = test_support::run(
      {.argv = {test_support::built_mkdb(), "-q", "-o", b.dir + "/VELMORAN.DB", b.dir + "/src"}});
  ASSERT_EQ(db.status, 0) << db.output;
  const std::string users = b.dir + "/VELMORAN.USR";
  const std::string sysop = spine::account_record("SYSOP", 0, -1);
  spine::write_all(users, sysop + spine::account_record("JOHN DOE", 0, 1));

  const std::string command = "cd " + test_support::shell_quoted(b.dir) +
                              " && env -u VELMORAN_LOCAL_KEYS -u VELMORAN_SCREEN_DUMP "
                              "LC_ALL=C.UTF-8 " +
                              editor_program() + "; echo editor-ended-$?; read stay";
  test_support::Terminal terminal;
  ASSERT_TRUE(terminal.start({.command = command}));
  using std::chrono::seconds;
  std::string s = terminal.wait_for("monitor in video mode", seconds(20));
  terminal.keys("Enter");
  s = terminal.wait_for("Configure", seconds(20));
  terminal.keys("e");
  s = terminal.wait_for_all({"User Editor", "Modify"}, seconds(20));
  terminal.keys("m");
  s = terminal.wait_for("Enter User Name:", seconds(20));
  terminal.keys("john Space doe Enter");
  s = terminal.wait_for_all({"User Name    = JOHN DOE", "Packet Count = 0", "Max Report   = 1"},
                            seconds(20));
  ASSERT_TRUE(has(s, "Max Report   = 1")) << s;

  // A door node: one whole pass, the report confirmed and copied into the board's folder.
  const spine::DoorRun door =
      spine::run_door(b, {.args = {"VELMORAN.CNF", b.pcb}, .keys = "\r1\r1\r1\rY\rY\r\rQ\r"});
  ASSERT_FALSE(door.timed_out) << door.screen;
  ASSERT_EQ(door.exit_code, 0) << door.screen;
  ASSERT_EQ(spine::read_all(users), sysop + spine::account_record("JOHN DOE", 1, 1)) << door.screen;

  terminal.keys("Enter"); // Packet Count as shown
  terminal.keys("Enter"); // Max Report as shown
  s = terminal.wait_for("JOHN DOE has been Modified", seconds(20));
  ASSERT_TRUE(has(s, "JOHN DOE has been Modified")) << s;
  EXPECT_TRUE(has(s, "Packet Count = 1")) << s; // what the file holds now
  EXPECT_EQ(spine::read_all(users), sysop + spine::account_record("JOHN DOE", 1, 1));
  s = terminal.wait_for_all({"User Editor", "Modify"}, seconds(20)); // after the message's wait
  terminal.keys("Right"); // from the user pull-down to the Exit window
  s = terminal.wait_for(" Exit ", seconds(20));
  terminal.keys("q");
  s = terminal.wait_for("editor-ended-0", seconds(20));
  ASSERT_TRUE(has(s, "editor-ended-0")) << s;
}

} // namespace
