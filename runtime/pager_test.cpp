// Tests of the pager: when "More:" asks and what its answers do, and text-file display
// (graphics variants, macros, the log-off file, the stops at a line end).
#include "runtime/pager.h"

#include "common/pcboard_records.h"
#include "platform/port/endpoint.h"
#include "platform/screen/ansi_console.h"
#include "platform/screen/screen_model.h"
#include "runtime/call_values.h"
#include "runtime/chat_shell.h"
#include "runtime/core/call_state.h"
#include "runtime/core/pcboard_io.h"
#include "runtime/display.h"
#include "runtime/fake_call_for_tests.h"
#include "runtime/input.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

class Pager : public FakeCall {};

TEST_F(Pager, PageLengthDecidesWhenToPause) {
  struct Case {
    int page;
    std::int16_t lines;
    bool pauses;
  };
  const Case cases[] = {{0, 30, false}, {10, 30, false}, {24, 24, false}, {24, 25, true}};
  for (const Case &c : cases) {
    line = {};
    line.received = "\r";
    pcboard_io::pcb_user.page_length = std::uint8_t(c.page);
    display::set_line_count_for_tests(c.lines);
    EXPECT_FALSE(pager::check_more());
    EXPECT_EQ(line.sent.find("More:") != std::string::npos, c.pauses) << c.page << "/" << c.lines;
  }
}

TEST_F(Pager, NoPagingInSomeStartsAndStopWhenTheTimeIsUp) {
  pcboard_io::pcb_user.page_length = 24;
  for (const char e : {'g', 'k', 'e'}) {
    call_values::entry_code = e;
    display::set_line_count_for_tests(30);
    EXPECT_FALSE(pager::check_more()) << e;
  }
  EXPECT_TRUE(line.sent.empty());

  call_values::entry_code = '-';
  pcboard_io::pcb_sys.time_allowed = 0;
  display::set_line_count_for_tests(0);
  EXPECT_TRUE(pager::check_more());
  EXPECT_TRUE(call_state::call_lost);
  EXPECT_EQ(line.sent.find("More:"), std::string::npos);
}

TEST_F(Pager, MoreAnswers) {
  struct Case {
    std::string answers;
    bool stop;
    std::int16_t line_count;
    int prompts;
  };
  const Case cases[] = {
      {"NS\r", false, -30000, 1}, {"n\r", true, 2000, 1}, {"\r", false, 1, 1},
      {"Q\rY\r", false, 1, 2},    {"yes\r", false, 1, 1},
  };
  pcboard_io::pcb_user.page_length = 24;
  for (const Case &c : cases) {
    line = {};
    line.received = c.answers;
    display::set_line_count_for_tests(25);
    input::input_text = "REST OF LINE";
    input::input_word = "WORD";
    EXPECT_EQ(pager::check_more(), c.stop) << c.answers;
    EXPECT_EQ(display::line_count, c.line_count) << c.answers;
    std::size_t prompts = 0;
    for (std::size_t p = 0; (p = line.sent.find("More:", p)) != std::string::npos; ++p)
      ++prompts;
    EXPECT_EQ(int(prompts), c.prompts) << c.answers;
    EXPECT_EQ(input::input_text.str(), "REST OF LINE");
    EXPECT_EQ(input::input_word.str(), "WORD");
  }
  display::set_line_count_for_tests(2000); // after N every later check says stop
  EXPECT_TRUE(pager::check_more());
}

TEST_F(Pager, MoreAnswerFFlagsFilesAndAsksAgain) {
  pcboard_io::pcb_user.page_length = 24;
  display::set_line_count_for_tests(25);
  line.received = "F FILE1.ZIP\r\r";
  EXPECT_FALSE(pager::check_more());
  EXPECT_EQ(chat_shell::flagged_files.str(), "FILE1.ZIP");
  EXPECT_NE(line.sent.find("More:", line.sent.find("More:") + 1), std::string::npos);
}

TEST_F(Pager, MissingFileShowsNothingAndDrawsNoStatusLine) {
  write_file("OTHER", "x");
  pager::display_file(path_of("WELCOME"), 1);
  EXPECT_TRUE(line.sent.empty());
  EXPECT_FALSE(local_screen::status_shown);
}

TEST_F(Pager, GraphicsVariantIsShownWhenAnsiIsOn) {
  write_file("WELCOME", "plain\r\n");
  write_file("WELCOMEG", "graphic\r\n");
  pager::display_file(path_of("WELCOME"), 1);
  EXPECT_NE(line.sent.find("plain"), std::string::npos);
  line = {};
  call_values::ansi_enabled = true;
  pager::display_file(path_of("WELCOME"), 1);
  EXPECT_NE(line.sent.find("graphic"), std::string::npos);
  EXPECT_TRUE(local_screen::status_shown);
}

// A display file's name is a host path, often longer than DOS's 44 characters.
TEST_F(Pager, LongPathOfAFileIsKeptWhole) {
  write_file("x", "");
  const std::string deep = path_of("a-folder-name-long-enough-to-pass-the-dos-limit");
  std::filesystem::create_directory(deep);
  std::ofstream(deep + "/LOGOFF", std::ios::binary) << "Goodbye\r\n";
  ASSERT_GT(deep.size() + 7, 44u);
  pager::display_file(deep + "/LOGOFF", 2);
  EXPECT_NE(line.sent.find("Goodbye"), std::string::npos);
}

TEST_F(Pager, LongFileLinesComeInPiecesOf90) {
  pager::display_file(write_file("LONG", std::string(200, 'x') + "\r\n"), 1);
  EXPECT_EQ(piece_sizes(line), (std::vector<std::size_t>{90, 90, 20, 2})); // then CR LF
  EXPECT_EQ(line.sent.substr(200), "\r\n");
}

TEST_F(Pager, ModesDifferInMacrosAndSemicolons) {
  call_values::caller_first_name = "ANN";
  const std::string f = write_file("F", ";Hi $FIRST$ and $FIRST$\r\n\x1a"
                                        "after the end\r\n");
  pager::display_file(f, 1);
  EXPECT_EQ(line.sent, ";Hi ANN and ANN\r\n");
  line = {};
  pager::display_file(f, 2);
  EXPECT_EQ(line.sent, " Hi $FIRST$ and $FIRST$\r\n");
}

TEST_F(Pager, ClearScreenLineRestartsTheCount) {
  display::set_line_count_for_tests(5);
  local_screen::set_region_bottom(23);
  local_screen::status_shown = true;
  pager::display_file(write_file("CLS", "\x1b[2J\r\n"), 1);
  EXPECT_EQ(display::line_count, 1); // 0 at the clear line, then its line end
  display::set_line_count_for_tests(5);
  pager::display_file(write_file("PLAIN", "\x1b[1m\r\n"), 1);
  EXPECT_EQ(display::line_count, 6);
}

// The door's own clear homes the cursor as well (xterm-family terminals keep it where it
// was on ESC [2J alone); a display file's clear passes as the sysop wrote it.
TEST_F(Pager, TheDoorsClearHomesTheCursorAFilesPassesAsWritten) {
  display::clear_screen();
  EXPECT_EQ(line.sent, "\x1b[2J\x1b[H");
  line = {};
  pager::display_file(write_file("CLS", "\x1b[2Jhello\r\n"), 1);
  EXPECT_NE(line.sent.find("\x1b[2Jhello\r\n"), std::string::npos) << line.sent;
  EXPECT_EQ(line.sent.find("\x1b[H"), std::string::npos) << line.sent;
}

TEST_F(Pager, AnsweringNStopsTheFile) {
  pcboard_io::pcb_user.page_length = 11;
  std::string text;
  for (int i = 1; i <= 30; ++i)
    text += "line " + std::to_string(i) + "\r\n";
  line.received = "N\r";
  pager::display_file(write_file("F", text), 1);
  EXPECT_NE(line.sent.find("line 12\r\n"), std::string::npos);
  EXPECT_EQ(line.sent.find("line 13"), std::string::npos);
  EXPECT_EQ(display::line_count, 2000);
}

// Counting lines never looks like a cancel: with the pause off (a page length of
// 10 or less) a long file is shown to its end, non-stop output as well.
TEST_F(Pager, LongFileWithoutPausesIsShownToItsEnd) {
  std::string text;
  for (int i = 1; i <= 2100; ++i)
    text += "line " + std::to_string(i) + "\r\n";
  const std::string f = write_file("F", text);
  struct Case {
    int page;
    std::int16_t start;
    int shows; // 16 shows: more than 32000 lines of non-stop output
  } cases[] = {{0, 0, 2}, {10, 0, 1}, {0, display::lines_non_stop, 16}};
  for (const Case &c : cases) {
    pcboard_io::pcb_user.page_length = std::uint8_t(c.page);
    display::set_line_count_for_tests(c.start);
    for (int n = 0; n < c.shows; ++n) {
      line = {};
      pager::display_file(f, 1);
      ASSERT_NE(line.sent.find("line 2100\r\n"), std::string::npos) << c.page << "/" << n;
    }
    EXPECT_LT(display::line_count, display::lines_cancelled) << c.page;
  }
  display::set_line_count_for_tests(
      display::lines_cancelled); // a cancel stays one while lines follow
  display::new_line();
  EXPECT_GE(display::line_count, display::lines_cancelled);
  EXPECT_TRUE(pager::check_more());
}

// Non-stop lasts however long the output: after an NS answer a file of 40,000 lines
// brings no "More:" (its count once came back up to the page length after 30,000), and
// the next prompt's line input gives the pause back.
TEST_F(Pager, NonStopOutlastsAnyCountUntilTheNextPrompt) {
  std::string text;
  for (int i = 1; i <= 40000; ++i)
    text += "line " + std::to_string(i) + "\r\n";
  const std::string f = write_file("LONG", text);
  auto prompts = [&] {
    int n = 0;
    for (std::size_t p = 0; (p = line.sent.find("More:", p)) != std::string::npos; ++p)
      ++n;
    return n;
  };
  pcboard_io::pcb_user.page_length = 24;
  display::set_line_count_for_tests(25);
  line.received = "NS\rN\r"; // NS at the first pause; N would end a second one
  pager::display_file(f, 1);
  EXPECT_EQ(prompts(), 1);
  EXPECT_NE(line.sent.find("line 40000\r\n"), std::string::npos);
  EXPECT_EQ(display::line_count, display::lines_non_stop);

  std::string answer;
  input::read_line(answer, 10); // the next prompt's input: N and Enter
  line = {};
  line.received = "N\r";
  pager::display_file(f, 1);
  EXPECT_EQ(prompts(), 1);
  EXPECT_NE(line.sent.find("line 24\r\n"), std::string::npos);
  EXPECT_EQ(line.sent.find("line 25\r\n"), std::string::npos);
}

// The log-off file is shown after the runtime has ended the call, as long as the
// line is up; a cancel or the carrier's loss still stops it, with no "More:".
TEST_F(Pager, LogOffFileIsShownToACallThatHasEnded) {
  std::string text;
  for (int i = 1; i <= 40; ++i)
    text += ";line " + std::to_string(i) + "\r\n";
  const std::string f = write_file("LOGOFF", text);
  pcboard_io::pcb_user.page_length = 11;
  call_state::call_lost = true;
  display::set_line_count_for_tests(30); // beyond the page: no pause is asked of an ended call
  pager::display_file(f, 2);
  EXPECT_NE(line.sent.find(" line 1\r\n"), std::string::npos);
  EXPECT_NE(line.sent.find(" line 40\r\n"), std::string::npos);
  EXPECT_EQ(line.sent.find("More:"), std::string::npos);

  line = {};
  pager::display_file(write_file("OTHER", "text\r\n"), 1); // any other file stops
  EXPECT_TRUE(line.sent.empty());

  line = {};
  local_screen::push_keys("\x0B"); // the sysop's Ctrl-K
  pager::display_file(f, 2);
  EXPECT_NE(line.sent.find(" line 1\r\n"), std::string::npos);
  EXPECT_EQ(line.sent.find("line 2"), std::string::npos);

  line = {};
  line.carrier = false;
  display::set_line_count_for_tests(0);
  pager::display_file(f, 2);
  EXPECT_EQ(line.sent.find("line"), std::string::npos);
}

TEST_F(Pager, LostCarrierStopsTheFileAtTheLineEnd) {
  line.carrier = false;
  pager::display_file(write_file("F", "line 1\r\nline 2\r\n"), 1);
  EXPECT_TRUE(call_state::call_lost);
  EXPECT_EQ(line.sent.find("line 1\r\n"), 0u);
  EXPECT_EQ(line.sent.find("line 2"), std::string::npos);
}

TEST_F(Pager, LocalKeysDuringAFileAreKeptOrStopIt) {
  std::string text;
  for (int i = 1; i <= 5; ++i)
    text += "line " + std::to_string(i) + "\r\n";
  const std::string f = write_file("F", text);

  local_screen::push_keys("q");
  pager::display_file(f, 1);
  EXPECT_NE(line.sent.find("line 5"), std::string::npos);
  line.received = "\r";
  input::input_line(0);
  EXPECT_EQ(input::input_text.str(), "Q");

  line = {};
  local_screen::push_keys("\x0B");
  pager::display_file(f, 1);
  EXPECT_NE(line.sent.find("line 1\r\n"), std::string::npos);
  EXPECT_EQ(line.sent.find("line 2"), std::string::npos);
}

} // namespace

// What a file display left: the caller's bytes, the local screen, the count and colour.
struct Shown {
  std::string sent, screen;
  std::int16_t line_count;
  std::uint8_t attribute;
  std::size_t writes;
  bool operator==(const Shown &o) const {
    return sent == o.sent && screen == o.screen && line_count == o.line_count &&
           attribute == o.attribute;
  }
};

// Whole lines sent at once (when the line has room) leave the caller, the local screen
// and the count exactly as one line at a time (no room), whatever the lines hold and
// wherever the cursor, the region and the page stand.
TEST_F(Pager, LinesAtOnceLeaveWhatOneAtATimeLeaves) {
  auto lines = [](int n, const std::string &first = "") {
    // Some colours build on the ones before them (bold, blink, a background), some reset.
    static const char *const colours[] = {"1;33", "0;36", "5", "1;37;44", "33", "", "7", "0"};
    std::string t = first;
    for (int i = 0; i < n; ++i)
      t += "\x1b[" + std::string(colours[i % 8]) + "mLine " + std::to_string(i) +
           std::string(std::size_t(i % 50), '=') + "\r\n";
    return t;
  };
  const std::string mixed = lines(40) + "cost $NAME$ here\r\n" + std::string(85, 'w') + "\r\n" +
                            "tab\there\r\n\x1b[2J\x1b[1;1Hdrawn\r\n" + "bare\nlf\r\n" +
                            "cr only\rnext\r\n" + "\x1b[1;33" + lines(30) + "\x1b[7m";
  struct Case {
    const char *what;
    std::string text;
    int row, column, region;
    bool status;
    int page;
    std::int16_t count;
    bool shown = true; // the display flag: the local copy on
  } cases[] = {
      {"a long scroll under the status rows", lines(300), 1, 1, 23, true, 0, 0},
      {"a few lines from mid-screen", lines(10), 12, 30, 25, false, 0, 0},
      {"just over a screenful", lines(26), 1, 1, 23, true, 0, 0},
      {"from the region's last row", lines(40), 23, 1, 23, true, 0, 0},
      {"a few from the region's last row, the cursor mid-row", lines(5), 23, 30, 23, true, 0, 0},
      {"a full-screen region", lines(60), 25, 1, 25, false, 0, 0},
      {"lines that must go one at a time", mixed, 5, 1, 23, true, 0, 0},
      {"a page of 24 with More", lines(100), 1, 1, 23, true, 24, 3},
      {"non-stop", lines(100), 1, 1, 23, true, 24, display::lines_non_stop},
      {"a line cut at 90 bytes", std::string(95, 'x') + "\r\n" + lines(40), 2, 1, 23, true, 0, 0},
      {"no local copy, the local cursor far right", lines(300), 5, 75, 23, true, 0, 0, false},
  };
  auto show = [&](const Case &c, std::size_t room, bool direct = false) {
    TearDown();
    line = {};
    SetUp();
    call_state::bios_driver = !direct;
    line.room = room;
    line.received = std::string(10, '\r'); // Enter at every "More:"
    pcboard_io::pcb_user.page_length = std::uint8_t(c.page);
    local_screen::status_shown = c.status;
    local_screen::set_region_bottom(c.region);
    local_screen::set_cursor(c.column, c.row);
    display::set_line_count_for_tests(c.count);
    pcboard_records::set_flag(pcboard_io::pcb_sys.display_flag, c.shown);
    pager::display_file(write_file("F", c.text), 1);
    local_screen::settle(); // the model and the console's colour are read here directly
    return Shown{line.sent, screen_model::dump(), display::line_count, ansi_console::attribute(),
                 line.pieces.size()};
  };
  for (const Case &c : cases) {
    const Shown one = show(c, 0), whole = show(c, std::size_t(-1));
    EXPECT_TRUE(whole == one) << c.what << "\nat once:\n"
                              << whole.screen << "\none at a time:\n"
                              << one.screen << "\nthe bytes sent " << whole.sent.size() << " and "
                              << one.sent.size() << ", first differing at "
                              << std::mismatch(whole.sent.begin(), whole.sent.end(),
                                               one.sent.begin(), one.sent.end())
                                         .first -
                                     whole.sent.begin();
    EXPECT_LT(whole.writes * 2, one.writes) << c.what << ": the lines did not go at once";
    // Room for a few lines at a time: each run is cut after the last line that fits.
    const Shown some = show(c, 700);
    EXPECT_TRUE(some == one) << c.what << " (room for a few lines)";
    EXPECT_LT(some.writes, one.writes) << c.what << ": no lines went at once in the room";
    // The direct driver's queue, empty at each look, hands them on the same way.
    const Shown queued = show(c, std::size_t(-1), true);
    EXPECT_TRUE(queued == one) << c.what << " (direct driver)";
    EXPECT_LT(queued.writes * 2, one.writes) << c.what << " (direct driver)";
  }
}
