// velmedit inside a real terminal (tmux): start it in a door directory, change MaxReport,
// write VELMORAN.CNF, quit; the terminal's modes are as they were before it ran.
#include "tests/support/scratch_dir.h"
#include "tests/support/terminal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

std::string editor_program() {
  return std::string(VELMORAN_BUILD_DIR) + "/editor/velmedit";
}

std::string shq(const std::string &s) {
  return "'" + s + "'";
}

bool has(const std::string &text, const std::string &what) {
  return text.find(what) != std::string::npos;
}

TEST(VelmeditTerminal, ChangeMaxReportWriteAndQuit) {
  if (!test_support::tmux_available())
    GTEST_SKIP() << "tmux is missing";
  ASSERT_TRUE(test_support::exists(editor_program())) << editor_program() << " is not built";
  test_support::ScratchDir dir("velmedit_e2e");
  dir.put("Velmoran.cnf", "BIOS\r\nC:\\WORK\r\nVELMORAN.USR\r\n0\r\n5\r\nVELMORAN.LOG\r\nN\r\n");
  const std::string command =
      "cd " + shq(dir.root) +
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

} // namespace
