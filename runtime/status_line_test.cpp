// Tests of the sysop's status rows on the in-memory screen: each kind cell for cell and
// attribute for attribute on a known caller, the node mark, F9's blank screen, start-up
// and removal.
#include "runtime/status_line.h"

#include "common/mbf.h"
#include "runtime/call_values.h"
#include "runtime/fake_call_for_tests.h"
#include "runtime/sysop_keys.h"

namespace {

namespace ls = local_screen;
using pcboard_io::pcb_dat;
using pcboard_io::pcb_sys;
using pcboard_io::pcb_user;

// A caller whose every shown value is known.
class StatusLine : public FakeCall {
protected:
  void SetUp() override {
    FakeCall::SetUp();
    call_values::program_name = "VELMORAN";
    call_values::baud_text = "2400";
    call_values::caller_name = "JANE DOE";
    pcb_sys.logon_time.set("11:45");
    pcb_sys.conference = 3;
    pcb_sys.display_flag.set("-1");
    pcb_sys.printer_flag.set("-1");
    pcb_sys.page_bell_flag.set(" 0");
    pcb_sys.caller_alarm_flag.set("-1");
    pcb_sys.sysop_flag = 'X';
    pcb_dat.conference_count = 5;
    pcb_user.city.set("SPRINGFIELD, IL");
    pcb_user.data_phone.set("217-555-0101");
    pcb_user.home_phone.set("217-555-0199");
    pcb_user.password.set("SECRETWORD");
    pcb_user.expiration_date.set("951231");
    pcb_user.comment_1.set("FIRST COMMENT");
    pcb_user.comment_2.set("SECOND COMMENT");
    pcb_user.last_date_on.set("940612");
    pcb_user.security_level = 20;
    pcb_user.times_on = 42;
    pcb_user.uploads = 7;
    pcb_user.downloads = 9;
    util::real_to_mbf_double(1500000, pcb_user.upload_bytes);
    util::real_to_mbf_double(2048, pcb_user.download_bytes);
    // Conferences 0, 2 and 5 joined; 6 too, beyond the board's count.
    pcb_user.conference_flags[0] = 0x01 | 0x04 | 0x20 | 0x40;
    ls::set_cursor(10, 5);
  }

  // The row's 80 stored characters.
  static std::string chars(int row) {
    std::string s;
    for (int c = 1; c <= 80; ++c)
      s += char(ls::char_at(c, row));
    return s;
  }
  // The row's attributes, one letter a cell: n 0x0F, s 0x70, h 0xF0, ? anything else.
  static std::string attrs(int row) {
    std::string s;
    for (int c = 1; c <= 80; ++c) {
      const std::uint8_t a = ls::attr_at(c, row);
      s += a == 0x0F ? 'n' : a == 0x70 ? 's' : a == 0xF0 ? 'h' : '?';
    }
    return s;
  }
  // Columns 1 to last of a row, as attrs() gives them: all in the status attribute.
  static std::string drawn(int last) { return std::string(std::size_t(last), 's'); }
  // An 80-column row of spaces with each text placed from its column on.
  struct At {
    int column;
    std::string_view text;
  };
  static std::string row_of(std::initializer_list<At> texts) {
    std::string s(80, ' ');
    for (const At &t : texts)
      s.replace(std::size_t(t.column - 1), t.text.size(), t.text);
    return s;
  }
  void expect_cursor_and_region_back() {
    EXPECT_EQ(ls::cursor_column(), 10);
    EXPECT_EQ(ls::cursor_row(), 5);
    EXPECT_EQ(ls::region_bottom, 23);
    EXPECT_EQ(ls::screen_attr, 0x0F);
    EXPECT_TRUE(ls::status_shown);
    EXPECT_EQ(line.sent, ""); // the caller sees none of it
  }
};

TEST_F(StatusLine, NormalKindShowsTheCallerAndTheTotals) {
  call_values::printer_echo = true;
  status_line::draw_status_line(status_line::normal);
  // The city at its full 24 columns, the name in 59-66, the logon time in 68-72, the
  // sysop flag in 73 and the time of day in 74-78, a space in 79.
  EXPECT_EQ(chars(24),
            row_of({{1, " (2400) JANE DOE - SPRINGFIELD, IL"}, {59, "VELMORAN 11:45X12:00"}}));
  std::string want24 = drawn(79);
  want24[72] = 'h';
  EXPECT_EQ(attrs(24).substr(0, 79), want24);
  EXPECT_EQ(chars(25), row_of({{1, " (06-12-94)  #On=42  Sec3=20  Up=7/1464k  Dn=9/2k  (PA)"},
                               {64, "P"},
                               {66, "0 (Home)=Help"}}));
  EXPECT_EQ(attrs(25).substr(0, 79), drawn(79));
  expect_cursor_and_region_back();
}

TEST_F(StatusLine, NormalKindMarksTheDebugLogAndTheActivity) {
  call_values::debug_enabled = true;
  call_values::activity_code = '7';
  pcb_sys.printer_flag.set(" 0");
  pcb_sys.caller_alarm_flag.set(" 0");
  pcb_sys.page_bell_flag.set("-1");
  pcb_sys.sysop_flag = ' ';
  status_line::draw_status_line(status_line::normal);
  EXPECT_EQ(chars(25).substr(50, 30), " (B)         F 7 (Home)=Help  ");
  EXPECT_EQ(char(ls::char_at(73, 24)), ' ');
  EXPECT_EQ(ls::attr_at(73, 24), 0xF0);
}

TEST_F(StatusLine, NodeMarkIsBrightOnBlack) {
  pcb_dat.node_flag = true;
  pcb_dat.node_id = "3";
  status_line::draw_status_line(status_line::normal);
  EXPECT_EQ(chars(24).substr(0, 12), "3 (2400) JAN");
  EXPECT_EQ(attrs(24).substr(0, 4), "nnss");
}

TEST_F(StatusLine, HelpKindListsTheKeys) {
  status_line::draw_status_line(status_line::help);
  EXPECT_EQ(chars(24), row_of({{1, "  Alt-  N=Next  X=Exit  F=File-Out  I=File-In  P=Prt-On   "
                                   "\x18\x19=+/-5min  v2.8"}}));
  EXPECT_EQ(
      chars(25),
      row_of(
          {{1, "  F3=Print   F4=Page   F5=Shell   F7=Alarm   F8=Logoff   F9=Display  F10=Chat"}}));
  // Both rows padded up to column 79.
  EXPECT_EQ(attrs(24).substr(0, 78), drawn(78));
  EXPECT_EQ(attrs(25).substr(0, 78), drawn(78));
  expect_cursor_and_region_back();
}

TEST_F(StatusLine, ConferenceKindPutsTheMarksUnderTheRuler) {
  status_line::draw_status_line(status_line::conferences);
  EXPECT_EQ(chars(24), row_of({{15, "(M123456789012345678901234567890123456789)"}}));
  // Conferences 0-5: the main board under the M in column 16, conference i in 16 + i;
  // conference 6 lies beyond the board's five and is not shown.
  EXPECT_EQ(chars(25), row_of({{1, "  MBase Areas: X X  X"}}));
  EXPECT_EQ(attrs(24).substr(0, 66), drawn(66)); // padded up to column 67
  EXPECT_EQ(attrs(25).substr(0, 78), drawn(78));
  expect_cursor_and_region_back();
}

TEST_F(StatusLine, ConferenceKindStopsAtTheFortiethConference) {
  pcb_dat.conference_count = 60;
  pcb_user.conference_flags[4] = 0x80; // conference 39
  status_line::draw_status_line(status_line::conferences);
  EXPECT_EQ(chars(25).substr(15, 41), "X X  XX                                X ");
  EXPECT_EQ(ls::cursor_row(), 5); // nothing written in column 80 scrolled the screen
}

TEST_F(StatusLine, CallerDetailsHideThePassword) {
  status_line::draw_status_line(status_line::caller_details);
  // The phones at their stored 13 columns, the comments at 30.
  EXPECT_EQ(chars(24),
            row_of({{1, "  217-555-0101  /  217-555-0199   E/D: 951231  P/W: ************"}}));
  EXPECT_EQ(chars(25), row_of({{1, "  C1: FIRST COMMENT"}, {40, "C2: SECOND COMMENT"}}));
  EXPECT_EQ(ls::screen_text().find("SECRET"), std::string::npos);
  EXPECT_EQ(attrs(24).substr(0, 66), drawn(66));
  EXPECT_EQ(attrs(25).substr(0, 78), drawn(78));
  expect_cursor_and_region_back();
}

// The normal kind fills row 24 up to column 79; the shorter rows of the conference and
// caller-details kinds blank what it left there.
TEST_F(StatusLine, ShorterKindsBlankTheRestOfTheRowDrawnBefore) {
  for (int kind : {status_line::conferences, status_line::caller_details}) {
    status_line::draw_status_line(status_line::normal);
    ASSERT_EQ(chars(24).substr(58, 20), "VELMORAN 11:45X12:00");
    status_line::draw_status_line(kind);
    EXPECT_EQ(chars(24).substr(66), std::string(14, ' ')) << kind;
    EXPECT_EQ(attrs(24), drawn(80)) << kind;
    expect_cursor_and_region_back();
  }
}

TEST_F(StatusLine, LongCityIsOverwrittenByTheProgramName) {
  call_values::caller_name = "JONATHAN QUINCY ADAMSWORTH";
  pcb_user.city.set("NORTH LITTLE ROCK, ARKAN");
  status_line::draw_status_line(status_line::normal);
  EXPECT_EQ(chars(24).substr(0, 80),
            " (2400) JONATHAN QUINCY ADAMSWORTH - NORTH LITTLE ROCK, ARVELMORAN 11:45X12:00  ");
}

TEST_F(StatusLine, DisplayOffBlanksTheWholeScreenInstead) {
  ls::bios_write("left on screen");
  pcb_sys.display_flag.set(" 0");
  status_line::draw_status_line(status_line::help);
  for (int r = 1; r <= 25; ++r)
    ASSERT_EQ(chars(r), std::string(80, ' ')) << r;
  EXPECT_EQ(ls::attr_at(1, 24), 0x0F);
  EXPECT_EQ(ls::cursor_column(), 1);
  EXPECT_EQ(ls::cursor_row(), 1);
  EXPECT_EQ(ls::region_bottom, 23);
  EXPECT_EQ(line.sent, "");
  // On again: the next redraw brings the rows back.
  pcb_sys.display_flag.set("-1");
  status_line::draw_status_line(status_line::normal);
  EXPECT_EQ(chars(24).substr(0, 8), " (2400) ");
}

TEST_F(StatusLine, StartUpMakesRoomAndRemovalGivesTheScreenBack) {
  ls::set_cursor(1, 25);
  ls::bios_write("last line");
  status_line::init_status_line();
  EXPECT_EQ(ls::row_text(23).substr(0, 9), "last line"); // scrolled up above the rows
  EXPECT_EQ(ls::cursor_column(), 1);
  EXPECT_EQ(ls::cursor_row(), 23);
  EXPECT_EQ(ls::region_bottom, 23);
  EXPECT_EQ(chars(24).substr(0, 8), " (2400) ");

  status_line::remove_status_line();
  EXPECT_EQ(chars(24), std::string(80, ' '));
  EXPECT_EQ(chars(25), std::string(80, ' '));
  EXPECT_EQ(ls::region_bottom, 25);
  EXPECT_FALSE(ls::status_shown);
  EXPECT_EQ(ls::cursor_row(), 23);
}

} // namespace
