// The user editor on the in-memory screen and a real accounting file: Add into free
// slots or at the end, the SYSOP refusals, Delete keeping the counts, Modify, and Print
// in pages of 42 entries, to a file and to the printer device.
#include "editor/user_editor.h"

#include "common/accounts.h"
#include "editor/editor_testing.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace editor_testing;
using accounts::UserAccount;

// Gives one account as the bytes it takes in the file, so that tests build a whole user file by
// joining records and compare it byte for byte.
std::string record(const std::string &name, int taken, int allowed) {
  UserAccount a;
  a.name = name;
  a.reports_taken = static_cast<std::int16_t>(taken);
  a.reports_allowed = static_cast<std::int16_t>(allowed);
  unsigned char r[accounts::record_size];
  accounts::encode_account(a, r);
  // The length is passed explicitly because the image is binary: a zero byte in it must not end
  // the string.
  return std::string(reinterpret_cast<const char *>(r), sizeof r);
}

class UserTest : public EditorTest {
protected:
  void SetUp() override {
    EditorTest::SetUp();
    // The fifth line, -5, is the report quota; Add stores its magnitude, which is why new accounts
    // are expected with 5.
    dir.put("VELMORAN.CNF", "BIOS\r\nC:\\WORK\r\nVELMORAN.USR\r\n0\r\n-5\r\nVELMORAN.LOG\r\nN\r\n");
    dir.put("VELMORAN.USR", record("SYSOP", 0, -1) + record("JOHN DOE", 2, 5));
  }
  // Edit, the operation's letter, the lines; then Esc from the reopened pull-down and quit.
  Script op(char letter, std::initializer_list<std::string> lines) {
    Script s;
    // The space only ends the title's wait and does not reach the bar, so the 'e' after it is the
    // first key the bar sees.
    s.key(' ').key('e').key(letter);
    for (const auto &l : lines)
      s.line(l);
    s.esc().key('q').key('q');
    return s;
  }
  // Decodes record n, counted from 1: record 3 starts at byte (3 - 1) * 41 = 82. The file must
  // hold that record in full, since copy throws for an offset past the end and fills only part of
  // the buffer from a short file.
  UserAccount at_record(int n) {
    const std::string file = dir.get("VELMORAN.USR");
    unsigned char r[accounts::record_size];
    file.copy(reinterpret_cast<char *>(r), sizeof r, static_cast<std::size_t>(n - 1) * 41);
    UserAccount a;
    accounts::decode_account(r, a);
    return a;
  }
  // The division drops a partial record at the end, as Print does.
  std::size_t records() { return dir.get("VELMORAN.USR").size() / 41; }
};

TEST_F(UserTest, PullDownAndAddAppendsWithTheQuotaMagnitude) {
  Script s;
  s.key(' ').key('e');
  // next() gives the index of the key read that comes next, so shot(pull) is the screen as it
  // stood while the 'a' was awaited.
  const int pull = s.next();
  s.key('a');
  const int dialogue = s.next();
  s.line("jane roe");
  const int reopened = s.next();
  s.esc().key('q').key('q');
  ASSERT_EQ(run(s), 0);
  const auto &p = shot(pull);
  EXPECT_EQ(text_at(p, 37, 4, 11), "User Editor");
  EXPECT_EQ(at(p, 37, 4).attr, 0x5F);
  EXPECT_EQ(at(p, 47, 4).attr, 0x5F);
  EXPECT_EQ(text_at(p, 41, 5, 3), "Add");
  EXPECT_EQ(at(p, 38, 5).attr, 0x70);
  EXPECT_EQ(text_at(p, 39, 6, 6), "Delete");
  const auto &d = shot(dialogue);
  // The title is centred on the frame: the window starts at column 8 and is 65 wide, so 14
  // characters start at 8 + (65 - 14) / 2 = 33.
  EXPECT_EQ(text_at(d, 33, 8, 14), "Add a new user");
  EXPECT_EQ(at(d, 33, 8).attr, 0x5E);
  EXPECT_EQ(text_at(d, 9, 10, 24), "Enter User's FULL name: ");
  // The text area begins inside the frame at column 9, row 9, so the entry position (25, 2) lands
  // at 9 + 24 = 33 and 9 + 1 = 10.
  EXPECT_EQ(d.cursor_column + 1, 33);
  EXPECT_EQ(d.cursor_row + 1, 10);
  // After the operation the pull-down comes back at once, on the same item.
  EXPECT_EQ(text_at(shot(reopened), 37, 4, 11), "User Editor");
  EXPECT_EQ(at(shot(reopened), 38, 5).attr, 0x70);
  ASSERT_EQ(records(), 3u);
  EXPECT_EQ(at_record(3).name.view(), "JANE ROE");
  EXPECT_EQ(at_record(3).reports_taken, 0);
  EXPECT_EQ(at_record(3).reports_allowed, 5);
  EXPECT_GE(clock.waited_ms, 2000); // the message stays two seconds
}

TEST_F(UserTest, AddShowsTheAccountAndTakesTheFirstFreeSlot) {
  // An empty name marks a free slot. Of the two here the first is taken and its old counts 3 and 4
  // are replaced; the second stays free and the file does not grow.
  dir.put("VELMORAN.USR",
          record("SYSOP", 0, -1) + record("", 3, 4) + record("", 1, 1) + record("JOHN DOE", 2, 5));
  ASSERT_EQ(run(op('a', {"x y"})), 0);
  // The delay reports to the observer before it waits, so this screen still shows the dialogue
  // with its final message.
  const auto &w = waits().at(0);
  EXPECT_EQ(text_at(w, 9, 13, 18), "User         = X Y");
  EXPECT_EQ(text_at(w, 9, 14, 16), "Packet Count = 0");
  EXPECT_EQ(text_at(w, 9, 15, 16), "Max. Reports = 5");
  EXPECT_EQ(records(), 4u);
  EXPECT_EQ(at_record(2).name.view(), "X Y");
  EXPECT_EQ(at_record(2).reports_allowed, 5);
  EXPECT_EQ(at_record(3).name.view(), "");
}

TEST_F(UserTest, AddOfANameOnFileWritesNothing) {
  const std::string before = dir.get("VELMORAN.USR");
  ASSERT_EQ(run(op('a', {"john doe"})), 0);
  ASSERT_EQ(waits().size(), 1u);
  EXPECT_EQ(text_at(waits()[0], 9, 13, 27), "JOHN DOE is already on file");
  EXPECT_EQ(dir.get("VELMORAN.USR"), before);
  // SYSOP may be added only when no such record exists.
  dir.put("VELMORAN.USR", record("JOHN DOE", 2, 5));
  ASSERT_EQ(run(op('a', {"sysop"})), 0);
  EXPECT_EQ(at_record(2).name.view(), "SYSOP");
}

// A name longer than a record holds is looked up as it is stored, by every operation.
TEST_F(UserTest, LongNamesAreFoundAsStored) {
  // Forty characters are typed but a name holds 36, so the entry must be cut to its stored form
  // before the lookup; compared uncut, the second Add below would append a twin record.
  const std::string typed(40, 'k');
  const std::string stored(36, 'K');
  const std::string on_file = record("SYSOP", 0, -1) + record("JOHN DOE", 2, 5);
  struct Case {
    std::string before;
    char op;
    std::vector<std::string> lines;
    std::string after;
  };
  const Case cases[] = {
      {on_file, 'a', {typed}, on_file + record(stored, 0, 5)},
      {on_file + record(stored, 1, 3), 'a', {typed}, on_file + record(stored, 1, 3)},
      {on_file + record(stored, 1, 3), 'd', {typed}, on_file + record("", 1, 3)},
      {on_file + record(stored, 1, 3), 'm', {typed, "4", ""}, on_file + record(stored, 4, 3)},
  };
  for (const Case &c : cases) {
    dir.put("VELMORAN.USR", c.before);
    Script s;
    s.key(' ').key('e').key(c.op);
    for (const auto &l : c.lines)
      s.line(l);
    s.esc().key('q').key('q');
    ASSERT_EQ(run(s), 0);
    // The record count before the run, 2 or 3, tells the two Add cases apart in a failure message.
    EXPECT_EQ(dir.get("VELMORAN.USR"), c.after) << c.op << " with " << c.before.size() / 41;
  }
}

TEST_F(UserTest, DeleteFreesTheRecordKeepingItsCountsAndRefusesSysop) {
  ASSERT_EQ(run(op('d', {"john doe"})), 0);
  EXPECT_EQ(records(), 2u);
  EXPECT_EQ(at_record(2).name.view(), "");
  EXPECT_EQ(at_record(2).reports_taken, 2);
  EXPECT_EQ(at_record(2).reports_allowed, 5);
  const std::string before = dir.get("VELMORAN.USR");
  // Record 2 is free by now, so the empty entry meets a file that does hold an empty name, and the
  // file must still come out unchanged.
  for (const std::string name : {"sysop", "SYSOP", "nobody", ""}) {
    ASSERT_EQ(run(op('d', {name})), 0);
    EXPECT_EQ(dir.get("VELMORAN.USR"), before) << name;
  }
}

TEST_F(UserTest, ModifySetsTheCountsAsTyped) {
  struct Case {
    std::string taken, allowed;
    int want_taken, want_allowed;
  };
  // An empty entry keeps the count, "$1F" is read as hexadecimal (16 + 15 = 31), and "lots" does
  // not convert and gives 0. A typed -1 is stored with its sign, unlike the quota in Add.
  const Case cases[] = {{"", "", 2, 5}, {"7", "$1F", 7, 31}, {"lots", "-1", 0, -1}};
  for (const Case &c : cases) {
    dir.put("VELMORAN.USR", record("SYSOP", 0, -1) + record("JOHN DOE", 2, 5));
    ASSERT_EQ(run(op('m', {"John Doe", c.taken, c.allowed})), 0);
    EXPECT_EQ(at_record(2).reports_taken, c.want_taken) << c.taken;
    EXPECT_EQ(at_record(2).reports_allowed, c.want_allowed) << c.allowed;
  }
  const std::string before = dir.get("VELMORAN.USR");
  ASSERT_EQ(run(op('m', {"sysop"})), 0);
  // With an unknown name, as with SYSOP, Modify ends before it asks for counts, so the script
  // supplies the name alone.
  ASSERT_EQ(run(op('m', {"nobody"})), 0);
  EXPECT_EQ(dir.get("VELMORAN.USR"), before);
}

TEST_F(UserTest, ModifyShowsTheRecordAndTheCursor) {
  Script s;
  s.key(' ').key('e').key('m').line("john doe");
  const int first = s.next();
  s.line("9");
  const int second = s.next();
  s.enter().esc().key('q').key('q');
  ASSERT_EQ(run(s), 0);
  const auto &v = shot(first);
  EXPECT_EQ(text_at(v, 9, 10, 23), "User Name    = JOHN DOE");
  EXPECT_EQ(text_at(v, 9, 11, 16), "Packet Count = 2");
  EXPECT_EQ(text_at(v, 9, 12, 16), "Max Report   = 5");
  EXPECT_EQ(v.cursor_column + 1, 24);
  EXPECT_EQ(v.cursor_row + 1, 11);
  // Six blanks are written over the old count before the entry, so no digit of a longer number
  // stays behind the 9.
  EXPECT_EQ(text_at(shot(second), 24, 11, 6), "9     ");
  EXPECT_EQ(shot(second).cursor_row + 1, 12);
}

// Runs at the key read with the given index: what another program does to the file while
// the sysop sits in a dialogue.
std::function<void()> meanwhile;
// Index of the key read to act on; -1 matches none.
int meanwhile_at = -1;
// Key observer that takes the shot first, so the newest index is that of the key about to be read.
// The change to the file therefore happens before the editor gets that key.
void shot_and_meanwhile(bool key) {
  take_shot(key);
  if (key && meanwhile && static_cast<int>(shots().size()) - 1 == meanwhile_at)
    meanwhile();
}

// Modify writes only the counts the sysop typed; a count left as shown keeps what the file
// holds when the editor writes, in the record that holds the name then.
TEST_F(UserTest, ModifyKeepsWhatOthersChangedMeanwhile) {
  const std::string head = record("SYSOP", 0, -1);
  struct Case {
    const char *what;
    std::string meanwhile; // the file as another program leaves it
    std::string taken, allowed;
    std::string after;
    std::string message;
    std::string shown; // the two counts on the screen at the end
  };
  // The record on the screen reads 2 and 5 in each case. In the first, the file's count goes to 3
  // meanwhile and nothing is typed, so 3 is kept and the screen is corrected to it. In the last,
  // the name is gone at writing time, so the file stays as it was left and the typed 4 remains on
  // the screen.
  const Case cases[] = {
      {"a report counted, both kept", head + record("JOHN DOE", 3, 5), "", "",
       head + record("JOHN DOE", 3, 5), "JOHN DOE has been Modified", "3 5"},
      {"a report counted, quota typed", head + record("JOHN DOE", 3, 5), "", "9",
       head + record("JOHN DOE", 3, 9), "JOHN DOE has been Modified", "3 9"},
      {"a report counted, count typed", head + record("JOHN DOE", 3, 5), "0", "",
       head + record("JOHN DOE", 0, 5), "JOHN DOE has been Modified", "0 5"},
      {"quota changed, count typed", head + record("JOHN DOE", 2, 8), "7", "",
       head + record("JOHN DOE", 7, 8), "JOHN DOE has been Modified", "7 8"},
      {"deleted and added again", head + record("", 2, 5) + record("JOHN DOE", 1, 5), "4", "",
       head + record("", 2, 5) + record("JOHN DOE", 4, 5), "JOHN DOE has been Modified", "4 5"},
      {"deleted, slot reused", head + record("JANE ROE", 0, 5), "4", "",
       head + record("JANE ROE", 0, 5), "User \"JOHN DOE\" not on file", "4 5"},
  };
  for (const Case &c : cases) {
    dir.put("VELMORAN.USR", head + record("JOHN DOE", 2, 5));
    Script s;
    s.key(' ').key('e').key('m').line("john doe");
    meanwhile_at = s.next(); // the record is on the screen, the first count awaited
    s.line(c.taken).line(c.allowed).esc().key('q').key('q');
    meanwhile = [&] { dir.put("VELMORAN.USR", c.meanwhile); };
    wintk_console::set_key_observer(shot_and_meanwhile);
    // Key indexes count from the start of a run, so shots left from the previous case would shift
    // the moment of the change.
    shots().clear();
    waits().clear();
    ASSERT_EQ(run(s), 0);
    // The function refers to this round's case and outlives it, so it is dropped before the case
    // goes.
    meanwhile = nullptr;
    EXPECT_EQ(dir.get("VELMORAN.USR"), c.after) << c.what;
    ASSERT_EQ(waits().size(), 1u) << c.what;
    const auto &w = waits()[0];
    EXPECT_EQ(text_at(w, 9, 15, static_cast<int>(c.message.size())), c.message) << c.what;
    // Each count is read as a field of six cells: "3 9" stands for a 3 and a 9, each followed by
    // five blanks, which also proves the old digits were wiped.
    EXPECT_EQ(text_at(w, 24, 11, 6) + text_at(w, 24, 12, 6),
              c.shown.substr(0, 1) + "     " + c.shown.substr(2) + "     ")
        << c.what;
  }
}

// Number i appears in the name and both counts, so a printed entry shows which record it came
// from: U42 has 42 and 142.
std::string many(int n) {
  std::string file;
  for (int i = 1; i <= n; ++i)
    file += record("U" + std::to_string(i), i, 100 + i);
  return file;
}

TEST_F(UserTest, PrintToTheScreenInPagesOf42) {
  // A page is 14 rows of three entries, starting at window columns 1, 26 and 51. The prompt comes
  // as soon as the 42nd is written, before the next read finds the end, so exactly 42 records lead
  // to an empty second page.
  dir.put("VELMORAN.USR", many(42));
  Script s;
  // Enter alone gives an empty file name, which Print takes as CON, the screen.
  s.key(' ').key('e').key('p').enter();
  const int page = s.next();
  s.enter();
  const int last = s.next();
  s.enter().esc().key('q').key('q');
  ASSERT_EQ(run(s), 0);
  const auto &p = shot(page);
  EXPECT_EQ(text_at(p, 30, 4, 20), "Print/List User File");
  EXPECT_EQ(text_at(p, 3, 5, 16), "U1,     1,   101");
  EXPECT_EQ(text_at(p, 28, 5, 16), "U2,     2,   102");
  EXPECT_EQ(text_at(p, 53, 5, 16), "U3,     3,   103");
  EXPECT_EQ(text_at(p, 53, 18, 17), "U42,    42,   142");
  // The prompt between pages is written without the closing blank; the row was blanked before, so
  // both prompts read the same here.
  EXPECT_EQ(text_at(p, 3, 20, 27), "Hit Enter Key to continue: ");
  const auto &l = shot(last);
  EXPECT_EQ(text_at(l, 3, 5, 20), std::string(20, ' ')); // an empty last page
  EXPECT_EQ(text_at(l, 3, 20, 27), "Hit Enter Key to continue: ");

  dir.put("VELMORAN.USR", many(43));
  // The same script runs again and its indexes start from 0, so the first run's shots must go or
  // shot(last) would show the old screen.
  shots().clear();
  ASSERT_EQ(run(s), 0); // the 43rd entry opens the second page
  EXPECT_EQ(text_at(shot(last), 3, 5, 17), "U43,    43,   143");
  EXPECT_EQ(text_at(shot(last), 28, 5, 10), std::string(10, ' '));
}

TEST_F(UserTest, PrintToAFileAndToThePrinter) {
  dir.put("VELMORAN.USR", record("SYSOP", 0, -1) + record("", 3, 4));
  ASSERT_EQ(run(op('p', {"list.txt"})), 0);
  // Free records are listed too, with nothing before the first comma. The name was typed in lower
  // case and the file is created in upper case.
  EXPECT_EQ(dir.get("LIST.TXT"), "SYSOP,     0,    -1\r\n,     3,     4\r\n");
  // The variable names the host file that receives what is printed, so the output for "prn" can be
  // read back and compared.
  setenv("VELMORAN_LPT1", dir.path("printer").c_str(), 1);
  ASSERT_EQ(run(op('p', {"prn"})), 0);
  unsetenv("VELMORAN_LPT1");
  EXPECT_EQ(dir.get("printer"), "SYSOP,     0,    -1\r\n,     3,     4\r\n");
}

} // namespace
