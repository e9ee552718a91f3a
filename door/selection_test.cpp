// Tests of the list prompt and the equipment list, for a remote caller on a fake
// line with colours off: what the caller is sent and what is chosen.
#include "door/selection.h"

#include "common/door_config.h"
#include "door/door_state.h"
#include "runtime/call_values.h"
#include "runtime/core/call_state.h"
#include "runtime/core/pcboard_io.h"
#include "runtime/fake_call_for_tests.h"
#include "runtime/input.h"

#include <sstream>
#include <vector>

namespace {

using selection::ListLayout;

// Fixture for the list prompt: a test puts the caller's keys into line.received, runs the code and
// reads line.sent back. Colours are off so that what is sent can be compared with plain strings.
class Selection : public FakeCall {
protected:
  // The door state is global and outlives a test, so it is replaced here; a quit flag set in one
  // test would otherwise still be set in the next.
  void SetUp() override {
    FakeCall::SetUp();
    call_values::ansi_enabled = false;
    door_state::state = DoorState{};
  }
  // Returns the path that select_from_list takes. The name is LIST on every call, so a path from
  // an earlier call does not stand for a separate list.
  std::string list_file(const std::vector<std::string> &entries) {
    std::string text;
    for (const std::string &e : entries)
      text += e + "\r\n";
    return write_file("LIST", text);
  }
  // The lines sent between the title and the prompt.
  std::vector<std::string> shown_lines() {
    // Everything sent is split, from the first byte on, so index 0 is what precedes the title and
    // the title itself stands at index 1.
    std::vector<std::string> lines;
    std::istringstream in(line.sent);
    for (std::string l; std::getline(in, l);) {
      // getline cuts at the LF only; the CR before it is taken off so that a blank line compares
      // equal to "".
      if (!l.empty() && l.back() == '\r')
        l.pop_back();
      lines.push_back(l);
    }
    return lines;
  }
};

// Counts from 1 so that an entry's suffix equals its number in the list: numbered(3, "E") gives
// E1, E2, E3.
std::vector<std::string> numbered(int n, const std::string &stem) {
  std::vector<std::string> v;
  for (int i = 1; i <= n; ++i)
    v.push_back(stem + std::to_string(i));
  return v;
}

TEST_F(Selection, ColumnLayoutPutsThreeEntriesOnALine) {
  line.received = "7\r";
  const auto c =
      selection::select_from_list(ListLayout::columns, " Title", list_file(numbered(7, "Make ")));
  EXPECT_EQ(c.number, 7);
  EXPECT_EQ(c.text, "Make 7");
  const std::vector<std::string> lines = shown_lines();
  // Stops the test here when too little was sent, since the checks below index up to lines[7].
  ASSERT_GE(lines.size(), 8u) << line.sent;
  EXPECT_EQ(lines[1], " Title");
  // "Make 1" has 6 characters, and 17 blanks fill it to the column's 23; the number field " 1 "
  // stands before that.
  const std::string pad(17, ' ');
  EXPECT_EQ(lines[3], " 1 Make 1" + pad + " 2 Make 2" + pad + " 3 Make 3" + pad);
  EXPECT_EQ(lines[4], " 4 Make 4" + pad + " 5 Make 5" + pad + " 6 Make 6" + pad);
  // A last row with fewer than three entries still pads the entry it has.
  EXPECT_EQ(lines[5], " 7 Make 7" + pad);
  EXPECT_EQ(lines[6], "");
  // Only the prompt's 26 characters are compared, so whatever follows it on the same line does not
  // matter.
  EXPECT_EQ(lines[7].substr(0, 26), "Select a number (Q=Exit): ");
}

TEST_F(Selection, LongNamesAreCutTo22InColumnsButNotInLines) {
  const std::string name30 = "Thirty Character Manufacturer!";
  ASSERT_EQ(name30.size(), 30u);
  // Both calls below read from this one line: the first takes "1" and its CR, the second takes the
  // rest.
  line.received = "1\r1\r";
  EXPECT_EQ(selection::select_from_list(ListLayout::columns, "T", list_file({name30})).text,
            name30.substr(0, 22));
  EXPECT_EQ(selection::select_from_list(ListLayout::lines, "T", list_file({name30})).text, name30);
  // In the line layout the name is followed directly by CR LF, without column padding.
  EXPECT_NE(line.sent.find(" 1 " + name30 + "\r\n"), std::string::npos);
}

TEST_F(Selection, AnswersAndTheirOutcomes) {
  struct Case {
    // A refused answer costs one more Enter for the prompt after the error line: in "6\r\r1\r" the
    // 6 is refused, the second CR acknowledges that, and 1 is chosen. An empty answer counts as 0.
    std::string keys;
    int number;
    bool quit;
    // Text that must have been sent; when empty, nothing is checked.
    std::string shows;
  } cases[] = {
      {"3X\r", 3, false, ""},
      {"\r\r2\r", 2, false, "0 is an invalid selection"},
      {"6\r\r1\r", 1, false, "6 is an invalid selection"},
      {"0\r\rQ\r", 0, true, "0 is an invalid selection"},
      {"q\r", 0, true, ""}, // the runtime upper-cases the line
  };
  for (const Case &c : cases) {
    line = {};
    // Without this the quit set by the "Q" case would carry over and the "q" case would pass
    // without doing anything.
    door_state::state.quit = false;
    line.received = c.keys;
    const auto choice =
        selection::select_from_list(ListLayout::columns, "T", list_file(numbered(5, "E")));
    EXPECT_EQ(choice.number, c.number) << c.keys;
    EXPECT_EQ(door_state::state.quit, c.quit) << c.keys;
    if (!c.shows.empty()) {
      EXPECT_NE(line.sent.find(c.shows), std::string::npos) << c.keys;
    }
  }
}

TEST_F(Selection, AListHoldsItsFirstHundredLines) {
  // 101 is refused although the file has 130 lines, because entries past the hundredth are not in
  // the list; 100 is then the highest valid answer.
  line.received = "101\r\r100\r";
  const auto c =
      selection::select_from_list(ListLayout::lines, "T", list_file(numbered(130, "Style ")));
  EXPECT_EQ(c.number, 100);
  EXPECT_EQ(c.text, "Style 100");
  EXPECT_NE(line.sent.find("100 Style 100\r\n"), std::string::npos);
  // The search includes the word Style, so the 101 in the error line cannot match.
  EXPECT_EQ(line.sent.find("Style 101\r\n"), std::string::npos);
  EXPECT_NE(line.sent.find("101 is an invalid selection"), std::string::npos);
}

TEST_F(Selection, AnEmptyListOffersOnlyQuit) {
  line.received = "1\r\rQ\r";
  const auto c =
      selection::select_from_list(ListLayout::columns, " Title", write_file("EMPTY", ""));
  EXPECT_EQ(c.number, 0);
  EXPECT_TRUE(door_state::state.quit);
  // With no entries, three blank lines stand between title and prompt.
  EXPECT_NE(line.sent.find(" Title\r\n\r\n\r\n\r\nSelect a number"), std::string::npos)
      << line.sent;
  EXPECT_NE(line.sent.find("1 is an invalid selection"), std::string::npos);
}

// A caller timed out at the list prompt sees no error line and no Enter prompt
// after "Keyboard Time Expired!"; the choice is none.
TEST_F(Selection, NothingFollowsTheKeyboardTimeout) {
  // No keys are supplied, so the read at the prompt can only end by the timeout.
  pcboard_io::pcb_dat.keyboard_timeout = 1;
  const auto c = selection::select_from_list(ListLayout::columns, "T", list_file(numbered(5, "E")));
  EXPECT_EQ(c.number, 0);
  EXPECT_TRUE(call_state::call_lost);
  const std::size_t expired = line.sent.find("Keyboard Time Expired!");
  ASSERT_NE(expired, std::string::npos) << line.sent;
  // The prompt was already sent once before the timeout, so only the text from the message on is
  // searched.
  const std::string after = line.sent.substr(expired);
  EXPECT_EQ(after.find("invalid selection"), std::string::npos) << after;
  EXPECT_EQ(after.find("Press (Enter)"), std::string::npos) << after;
  EXPECT_EQ(after.find("Select a number"), std::string::npos) << after;
}

class Equipment : public Selection {
protected:
  // The style file is found through two globals, the directory in WorkDir and the name in
  // style_file, so both are set before the call.
  void show(const std::string &style_text) {
    write_file("M1S1.1", style_text);
    door_config::config.WorkDir = dir;
    door_state::state.style_file = "M1S1.1";
    selection::show_equipment_list();
  }
};

TEST_F(Equipment, EachStopLineEndsTheList) {
  struct Case {
    std::string stop;
    bool stops;
  } cases[] = {
      {" ------------ options", true},
      {"DEALER INVOICE", true},
      {"************", true},
      {"-----------", false}, // 11 hyphens
      {"Invoice", false},     // the tests are case-sensitive
  };
  for (const Case &c : cases) {
    line = {};
    show("Title\r\nEQUIPMENT ****\r\nABS\r\n" + c.stop + "\r\nAfter\r\n");
    // The title, the EQUIPMENT line and the stop line itself are not sent. The asterisks in the
    // EQUIPMENT line do not end the list, since the stop tests apply to the lines after it.
    EXPECT_EQ(line.sent, "ABS\r\n" + (c.stops ? "" : c.stop + "\r\nAfter\r\n")) << c.stop;
  }
}

TEST_F(Equipment, WithoutTheOpeningLineNothingIsShown) {
  // The "***" line alone neither opens the list nor causes output.
  show("Title\r\nABS\r\n***\r\nAir\r\n");
  EXPECT_EQ(line.sent, "");
}

} // namespace
