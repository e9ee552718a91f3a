// Tests of the caller display: colours, the local copy, near-bottom splitting and the
// keyboard poll (the pause and file display are the pager's tests).
#include "runtime/display.h"

#include "common/pcboard_records.h"
#include "platform/port/endpoint.h"
#include "runtime/call_values.h"
#include "runtime/core/call_state.h"
#include "runtime/core/pcboard_io.h"
#include "runtime/fake_call_for_tests.h"
#include "runtime/input.h"
#include "runtime/pager.h"

#include <vector>

namespace {

using display::display_text;

// Drives the display operations on the fixture's fake line and in-memory screen, then compares
// what the caller was sent with what the local copy shows. The two may differ: a text can reach
// the line whole while the screen shows part of it or nothing. FakeCall resets the runtime before
// each case, so colours, flags and the line count set in one do not reach the next.
class Display : public FakeCall {};

TEST_F(Display, WithAnsiOffEveryColourIsEmpty) {
  call_values::ansi_enabled = false;
  for (int i = 0; i <= 8; ++i)
    EXPECT_TRUE(display::colour_code(i).empty()) << i;
  EXPECT_TRUE(display::red_code().empty());
  display::display_red("hi");
  // The colour codes around the text are empty too, so only its two characters go out.
  EXPECT_EQ(line.sent, "hi");
}

TEST_F(Display, ColourInForceIsNotSentAgainUntilFileText) {
  call_values::ansi_enabled = true;
  EXPECT_EQ(display::red_code().str(), "\x1b[1;31m");
  EXPECT_TRUE(display::red_code().empty());
  EXPECT_EQ(display::green_code().str(), "\x1b[1;32m");

  pager::display_file(write_file("F", "text\r\n"), 1);
  // Green was the last colour handed out, yet it is due again: a file's text may change the colour
  // on the caller's terminal.
  EXPECT_EQ(display::green_code().str(), "\x1b[1;32m");

  // An empty file ends at once: its default colour is still not taken as in force.
  pager::display_file(write_file("EMPTY", ""), 1);
  EXPECT_EQ(display::colour_code(0).str(), "\x1b[0m");
}

TEST_F(Display, LongDefaultColourIsSentEveryTime) {
  call_values::ansi_enabled = true;
  display::set_default_colour("01;02;03", "37"); // cut to 8: "01;02;03"
  EXPECT_EQ(display::colour_code(0).str(), "\x1b[01;02;03m");
  // The whole sequence is 11 characters and last_colour holds 8, so the remembered copy cannot
  // match and the sequence is repeated.
  EXPECT_EQ(display::colour_code(0).str(), "\x1b[01;02;03m");
}

TEST_F(Display, NearTheBottomALongTextIsCutAtColumn80) {
  local_screen::set_cursor(30, 21);
  display_text(std::string(60, 'a'));
  // From column 30, 50 characters fill up to column 79, one goes alone into column 80, and the
  // other 9 start row 22.
  EXPECT_EQ(piece_sizes(line), (std::vector<std::size_t>{50, 1, 9}));
  EXPECT_EQ(local_screen::row_text(21), std::string(29, ' ') + std::string(51, 'a'));
  EXPECT_EQ(local_screen::row_text(22).substr(0, 10), std::string(9, 'a') + " ");

  // Drops the recorded pieces, so that the next check counts only the second text.
  line = {};
  local_screen::set_cursor(30, 20); // higher up the text goes whole
  display_text(std::string(60, 'b'));
  EXPECT_EQ(piece_sizes(line), (std::vector<std::size_t>{60}));
}

TEST_F(Display, LineFeedFirstMovesOnlyTheLocalCursor) {
  local_screen::set_cursor(5, 3);
  display_text("\nxyz");
  EXPECT_EQ(line.sent, "\nxyz");
  EXPECT_EQ(local_screen::cursor_row(), 4);
  EXPECT_EQ(local_screen::cursor_column(), 5);
  // The text after the line feed reaches the caller but is not drawn locally.
  EXPECT_EQ(local_screen::row_text(4), std::string(80, ' '));
}

TEST_F(Display, LeadingBellRingsLocallyOnlyWithTheCallerAlarmOn) {
  display_text("\adone"); // alarm field blank: off
  EXPECT_EQ(local_screen::bell_count(), 0);
  pcboard_records::set_flag(pcboard_io::pcb_sys.caller_alarm_flag, true);
  display_text("\adone");
  EXPECT_EQ(local_screen::bell_count(), 1);
  EXPECT_EQ(line.sent, "\adone\adone");
  EXPECT_EQ(local_screen::row_text(1).substr(0, 8), "donedone");
}

TEST_F(Display, NoLocalCopyWithTheDisplayOffOrAnEchoingDriver) {
  pcboard_records::set_flag(pcboard_io::pcb_sys.display_flag, false);
  display_text("one");
  // Back on, so that only the driver setting can suppress the second text.
  pcboard_records::set_flag(pcboard_io::pcb_sys.display_flag, true);
  call_state::standard_interface = false;
  display_text("two");
  EXPECT_EQ(local_screen::row_text(1), std::string(80, ' '));
  EXPECT_EQ(line.sent, "onetwo");
}

TEST_F(Display, OutputInTheStatusRowsIsPulledBackAboveThem) {
  local_screen::set_region_bottom(23);
  local_screen::status_shown = true;
  local_screen::set_cursor(1, 23);
  local_screen::bios_write("top");
  local_screen::set_cursor(1, 24);
  local_screen::bios_write("status");
  local_screen::set_cursor(1, 24);
  display_text("X");
  // The region above the status rows scrolled up by one to make room for X.
  EXPECT_EQ(local_screen::row_text(22).substr(0, 3), "top");
  EXPECT_EQ(local_screen::row_text(23).substr(0, 3), "X  ");
  EXPECT_EQ(local_screen::row_text(24).substr(0, 6), "status");
}

TEST_F(Display, EmptyTextStillPollsTheKeyboard) {
  struct Case {
    std::string key;
    std::string type_ahead;
    std::int16_t line_count;
  };
  // A plain key is queued, E3 is dropped, and Ctrl-K (0B) cancels output: count 2000 and a stuffed
  // CR.
  const Case cases[] = {{"a", "a", 0}, {"\xE3", "", 0}, {"\x0B", "\r", 2000}};
  for (const Case &c : cases) {
    // Otherwise the first case's "a" would still be queued in the second.
    input::type_ahead.clear();
    display::set_line_count_for_tests(0);
    local_screen::push_keys(c.key);
    display_text("");
    EXPECT_EQ(input::type_ahead.str(), c.type_ahead);
    EXPECT_EQ(display::line_count, c.line_count);
  }
}

} // namespace
