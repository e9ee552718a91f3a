// The configuration editor on the in-memory screen and real files: each dialogue's rows,
// the entries' effects, and OutputConf's write through VELMORAN.TMP and VELMORAN.BAK.
#include "editor/config_editor.h"

#include "common/door_config.h"
#include "editor/editor_testing.h"
#include "platform/dos/host_dir.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <set>

namespace {

using namespace editor_testing;
using keys::scan::down;

// Drives the whole editor with scripted keys and checks the captured screens and the settings left
// on disk. A test takes an index with next() while it builds its script, passes the script to
// run(), and then looks up that screen with shot(). change() builds the usual script of one
// dialogue, its entries, a write and the exit. The script has to hold the quit keys as well, since
// the editor gets no keys from elsewhere.
class ConfigTest : public EditorTest {
protected:
  void SetUp() override {
    EditorTest::SetUp();
    dir.put("VELMORAN.CNF", sample_config);
  }
  // Opens Configure, serves the dialogue of item (its first letter) with the entries,
  // writes the file with OutputConf and a Return, and quits.
  Script change(char item, std::initializer_list<std::string> lines, bool write = true) {
    Script s;
    // The space ends the title's wait and is consumed there, so c is the first key that reaches
    // the bar.
    s.key(' ').key('c').key(item);
    for (const auto &l : lines)
      s.line(l);
    if (write)
      s.key('o').enter();
    // Esc goes back from the pull-down to the bar, the first q opens the Exit window and the
    // second picks its Quit.
    s.esc().key('q').key('q');
    return s;
  }
  // Lines count from 1, and line n must exist and end in CR LF. For n = 4 the loop skips three
  // line ends, which gives "10" in the sample.
  std::string line_of_file(int n) {
    const std::string text = dir.get("VELMORAN.CNF");
    std::size_t start = 0;
    for (int i = 1; i < n; ++i)
      start = text.find("\r\n", start) + 2;
    return text.substr(start, text.find("\r\n", start) - start);
  }
  // A set makes the comparison independent of directory order. Names that begin with a dot are
  // left out, which covers "." and "..".
  std::set<std::string> names() {
    std::set<std::string> out;
    if (DIR *d = opendir(dir.root.c_str())) {
      while (dirent *e = readdir(d))
        if (e->d_name[0] != '.')
          out.insert(e->d_name);
      closedir(d);
    }
    return out;
  }
};

TEST_F(ConfigTest, InterfaceDialogueRowsAndUpperCase) {
  Script s;
  s.key(' ').key('c').key('i');
  // Taken before the entry is typed, so the screen shows the dialogue waiting for its first
  // character.
  const int dialogue = s.next();
  s.line("fossil").key('o').enter().esc().key('q').key('q');
  ASSERT_EQ(run(s), 0);
  const auto &v = shot(dialogue);
  // The 31-character title is centred on the window's 65 columns: 17 columns stay free on either
  // side, so it starts at 8 + 17 = 25.
  EXPECT_EQ(text_at(v, 25, 8, 31), "Define Communications Interface");
  EXPECT_EQ(at(v, 25, 8).attr, 0x5F);
  EXPECT_EQ(at(v, 8, 8), (screen_model::Cell{201, 0x5E}));
  EXPECT_EQ(at(v, 72, 11), (screen_model::Cell{188, 0x5E}));
  EXPECT_EQ(text_at(v, 9, 9, 16), "Interface = BIOS");
  EXPECT_EQ(at(v, 9, 9).attr, 0x5F);
  EXPECT_EQ(text_at(v, 9, 10, 26), "Enter New Interface type: ");
  // The screen model counts the cursor from 0, at() and text_at() count from 1. The prompt's 26
  // characters fill columns 9 to 34, so input starts at 35.
  EXPECT_EQ(v.cursor_column + 1, 35); // input column 27 of the text area
  EXPECT_EQ(v.cursor_row + 1, 10);
  // The black shadow: the cells recoloured, their characters kept.
  EXPECT_EQ(at(v, 6, 9).attr, 0x00);
  // The shadow lies two columns left and one row down: window columns 8 to 72 give shadow columns
  // 6 to 70, and column 71 keeps its own colour.
  EXPECT_EQ(at(v, 7, 12).attr, 0x00);
  EXPECT_EQ(at(v, 70, 12).attr, 0x00);
  EXPECT_EQ(at(v, 71, 12).attr, 0x17);
  EXPECT_EQ(line_of_file(1), "FOSSIL");
}

TEST_F(ConfigTest, FirstWriteKeepsTheOldFileAsBakAndLeavesNoTmp) {
  // The second, empty line answers the notice about creating the directory; without it the keys
  // for OutputConf would go to that wait.
  ASSERT_EQ(run(change('w', {"c:\\work\\tmp", ""})), 0);
  EXPECT_EQ(dir.get("VELMORAN.BAK"), sample_config);
  EXPECT_EQ(dir.get("VELMORAN.CNF"), "BIOS\r\nC:\\WORK\\TMP\r\nVELMORAN.USR\r\n10\r\n5\r\n"
                                     "VELMORAN.LOG\r\nN\r\n");
  // Comparing the full set of names also catches a VELMORAN.TMP left behind.
  EXPECT_EQ(names(), (std::set<std::string>{"VELMORAN.BAK", "VELMORAN.CNF"}));
}

TEST_F(ConfigTest, AnyLetterCaseNamesTheSameFiles) {
  // SetUp has already put the upper-case file there; it must go, or two spellings of the same name
  // would stand side by side.
  std::remove(dir.path("VELMORAN.CNF").c_str());
  dir.put("Velmoran.cnf", sample_config);
  dir.put("velmoran.bak", "older\r\n");
  ASSERT_EQ(run(change('m', {"3"})), 0);
  // A write that used its own spelling beside the existing files would leave more than two names.
  EXPECT_EQ(names().size(), 2u);
  door_config::read_door_config(door_config::editor_config_name);
  EXPECT_EQ(door_config::config.MaxReport, 3);
  EXPECT_EQ(door_config::config.Security, 10);
}

TEST_F(ConfigTest, WorkDirNoticeWaitsForEnterEvenWithoutEntry) {
  Script s;
  s.key(' ').key('c').key('w').enter();
  const int notice = s.next();
  s.enter().esc().key('q').key('q');
  ASSERT_EQ(run(s), 0);
  EXPECT_EQ(text_at(shot(notice), 9, 11, 48), "**** Make sure you create Working Directory ****");
  EXPECT_EQ(text_at(shot(notice), 9, 12, 21), "Hit enter to continue");
  // The script leaves without OutputConf, so the file must still match the sample byte for byte.
  EXPECT_EQ(dir.get("VELMORAN.CNF"), sample_config); // nothing written
}

TEST_F(ConfigTest, TextEntriesAreCutTo64) {
  const std::string long_name(70, 'a');
  ASSERT_EQ(run(change('l', {long_name})), 0);
  EXPECT_EQ(line_of_file(6), std::string(64, 'A'));
}

TEST_F(ConfigTest, SecurityConversions) {
  struct Case {
    std::string entry;
    std::string written;
  };
  // An entry that does not convert keeps the sample's 10: "12x" and "12 " fail on their last
  // character, while the leading space of " 12" is skipped. "$1F" is hexadecimal, 1 * 16 + 15 =
  // 31.
  const Case cases[] = {{"-5", "-5"},  {"12x", "10"}, {"twelve", "10"}, {" 12", "12"},
                        {"$1F", "31"}, {"+7", "7"},   {"", "10"},       {"12 ", "10"}};
  for (const Case &c : cases) {
    // Restored for each case, so that a rejected entry shows the sample's 10 and not the number
    // written by the case before.
    dir.put("VELMORAN.CNF", sample_config);
    shots().clear();
    ASSERT_EQ(run(change('s', {c.entry})), 0);
    EXPECT_EQ(line_of_file(4), c.written) << c.entry;
  }
  // A negative Security is read back as its digits.
  dir.put("VELMORAN.CNF", sample_config);
  ASSERT_EQ(run(change('s', {"-5"})), 0);
  door_config::read_door_config(door_config::editor_config_name);
  EXPECT_EQ(door_config::config.Security, 5);
}

TEST_F(ConfigTest, MaxReportAboveTenIsDefaultedWithAMessage) {
  Script s;
  s.key(' ').key('c').key('m').line("15");
  const int message = s.next();
  // The first Enter acknowledges the message; the o after it then reaches the pull-down.
  s.enter().key('o').enter().esc().key('q').key('q');
  ASSERT_EQ(run(s), 0);
  EXPECT_EQ(text_at(shot(message), 9, 11, 52),
            "Defaulted to Max of 10 reports - (cr) to Acknowledge");
  EXPECT_EQ(line_of_file(5), "10");
  // 10, -15 and letters need no acknowledgement.
  for (const auto &[entry, written] :
       {std::pair<std::string, std::string>{"10", "10"}, {"-15", "-15"}, {"lots", "5"}}) {
    dir.put("VELMORAN.CNF", sample_config);
    // change() supplies no Enter for a message, so an unexpected wait would swallow the keys of
    // the write and the expected line would be missing.
    ASSERT_EQ(run(change('m', {entry})), 0);
    EXPECT_EQ(line_of_file(5), written) << entry;
  }
}

TEST_F(ConfigTest, DisplayIsTypedOverItsValue) {
  Script s;
  s.key(' ').key('c').key('d');
  const int dialogue = s.next();
  s.line("yes").key('o').enter().esc().key('q').key('q');
  ASSERT_EQ(run(s), 0);
  EXPECT_EQ(text_at(shot(dialogue), 9, 9, 35), "Allow Display of Equipment List = N");
  // The value is the last of 35 characters from column 9, so it stands at 9 + 34 = 43, and the
  // cursor waits on top of it.
  EXPECT_EQ(shot(dialogue).cursor_column + 1, 43);
  EXPECT_EQ(shot(dialogue).cursor_row + 1, 9);
  EXPECT_EQ(line_of_file(7), "Y");
  // The file is not restored here, so the order counts: the empty entry keeps the Y written above,
  // then "x" turns it into N.
  for (const auto &[entry, written] : {std::pair<std::string, std::string>{"", "Y"}, {"x", "N"}}) {
    ASSERT_EQ(run(change('d', {entry})), 0);
    EXPECT_EQ(line_of_file(7), written) << entry;
  }
}

TEST_F(ConfigTest, OutputConfSummaryAndItsAnswers) {
  Script s;
  s.key(' ').key('c').key('o');
  const int summary = s.next();
  // The whole answer is compared, not its first letter, so "Yes" does not count as a yes.
  s.line("Yes").esc().key('q').key('q');
  ASSERT_EQ(run(s), 0);
  const auto &v = shot(summary);
  EXPECT_EQ(text_at(v, 22, 8, 36), "Write the Configuration File to disk");
  EXPECT_EQ(text_at(v, 9, 9, 29), "Interface              = BIOS");
  EXPECT_EQ(text_at(v, 9, 12, 27), "Minimum Security       = 10");
  EXPECT_EQ(text_at(v, 9, 15, 26), "Display Equipment      = N");
  EXPECT_EQ(text_at(v, 9, 17, 37), "Create new configuration file (Y/n): ");
  EXPECT_EQ(v.cursor_column + 1, 46);
  EXPECT_FALSE(test_support::exists(dir.path("VELMORAN.BAK"))); // Yes writes nothing
  // A write renames the old file to VELMORAN.BAK, so that file's presence shows whether the answer
  // was accepted.
  for (const std::string answer : {"y", "Y", ""}) {
    // Removed before each run, or a backup from the previous answer would pass the check.
    std::remove(dir.path("VELMORAN.BAK").c_str());
    ASSERT_EQ(run(change('o', {answer}, false)), 0);
    EXPECT_TRUE(test_support::exists(dir.path("VELMORAN.BAK"))) << answer;
  }
  // The answer is not trimmed: a space before the y makes it a refusal.
  for (const std::string answer : {"n", " y"}) {
    std::remove(dir.path("VELMORAN.BAK").c_str());
    ASSERT_EQ(run(change('o', {answer}, false)), 0);
    EXPECT_FALSE(test_support::exists(dir.path("VELMORAN.BAK"))) << answer;
  }
}

TEST_F(ConfigTest, LeavingWithoutWritingForgetsTheChange) {
  Script s;
  // The second c opens Configure again, which reloads the settings from the file and so drops the
  // unwritten FOSSIL.
  s.key(' ').key('c').key('i').line("fossil").esc().key('c');
  const int again = s.next();
  s.key('i');
  const int dialogue = s.next();
  s.enter().esc().key('q').key('q');
  ASSERT_EQ(run(s), 0);
  EXPECT_EQ(text_at(shot(dialogue), 9, 9, 16), "Interface = BIOS");
  // The highlight comes back on the item last chosen by its letter.
  EXPECT_EQ(at(shot(again), 11, 5).attr, 0x70);
}

TEST_F(ConfigTest, ARenameThatCannotBeMadeLeavesTheNewSettingsInTmp) {
  // VELMORAN.BAK is a directory: it cannot be deleted, so VELMORAN.CNF cannot take its
  // name, and the new settings stay in VELMORAN.TMP.
  ASSERT_EQ(mkdir(dir.path("VELMORAN.BAK").c_str(), 0755), 0);
  ASSERT_EQ(run(change('m', {"7"})), 0);
  EXPECT_EQ(dir.get("VELMORAN.CNF"), sample_config);
  // The line ends on both sides make the search match a whole line and not a 7 inside another
  // value.
  EXPECT_NE(dir.get("VELMORAN.TMP").find("\r\n7\r\n"), std::string::npos);
}

} // namespace
