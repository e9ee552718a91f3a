// Tests of what changed between two screens: the runs a renderer paints and the cursor,
// with no terminal involved.
#include "platform/screen/screen_diff.h"

#include "platform/screen/ansi_console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using PaintRun = screen_diff::Run;
using screen_model::Screen;

// A screen with the given text written at 1-based column, row through a parser of its own.
Screen with(std::vector<std::pair<std::pair<int, int>, std::string>> writes) {
  Screen s;
  ansi_console::Parser p;
  for (const auto &[at, text] : writes)
    ansi_console::write(
        p, s, "\x1b[" + std::to_string(at.second) + ";" + std::to_string(at.first) + "H" + text);
  return s;
}

TEST(ScreenDiff, RunsCoverExactlyTheCellsThatDiffer) {
  const Screen base = with({{{1, 1}, "hello"}, {{1, 25}, "status"}});
  struct Case {
    const char *what;
    Screen after;
    std::vector<PaintRun> runs;
  } cases[] = {
      {"nothing", base, {}},
      {"one character", with({{{1, 1}, "jello"}, {{1, 25}, "status"}}), {{0, 0, 1}}},
      {"attribute only", with({{{1, 1}, "he\x1b[1mll\x1b[0mo"}, {{1, 25}, "status"}}), {{0, 2, 2}}},
      {"two stretches on a row",
       with({{{1, 1}, "Hello"}, {{5, 1}, "!"}, {{1, 25}, "status"}}),
       {{0, 0, 1}, {0, 4, 1}}},
      {"the last column and the next row",
       with({{{1, 1}, "hello"}, {{80, 12}, "x"}, {{1, 13}, "y"}, {{1, 25}, "status"}}),
       {{11, 79, 1}, {12, 0, 1}}},
      {"a row cleared", with({{{1, 1}, "hello"}}), {{24, 0, 6}}},
  };
  for (const auto &c : cases) {
    const screen_diff::Changes ch = screen_diff::changes(&base, c.after);
    EXPECT_EQ(ch.runs, c.runs) << c.what;
  }
}

TEST(ScreenDiff, CursorMoveIsReportedWithItsPlace) {
  Screen before = with({{{1, 1}, "a"}});
  Screen after = before;
  auto ch = screen_diff::changes(&before, after);
  EXPECT_FALSE(ch.cursor_moved);
  EXPECT_EQ(ch.cursor_column, 1);
  EXPECT_EQ(ch.cursor_row, 0);
  screen_model::set_cursor(after, 39, 11);
  ch = screen_diff::changes(&before, after);
  EXPECT_TRUE(ch.runs.empty()); // the cells are the same
  EXPECT_TRUE(ch.cursor_moved);
  EXPECT_EQ(ch.cursor_column, 39);
  EXPECT_EQ(ch.cursor_row, 11);
}

TEST(ScreenDiff, WithNothingKnownEveryRowIsPaintedWhole) {
  const Screen s = with({{{1, 1}, "x"}});
  const auto ch = screen_diff::changes(nullptr, s);
  ASSERT_EQ(ch.runs.size(), std::size_t(screen_model::rows));
  for (int r = 0; r < screen_model::rows; ++r)
    EXPECT_EQ(ch.runs[std::size_t(r)], (PaintRun{r, 0, screen_model::columns}));
  EXPECT_TRUE(ch.cursor_moved);
}

TEST(ScreenDiff, ScrollRepaintsTheRowsThatMoved) {
  Screen before;
  ansi_console::Parser p;
  for (int r = 1; r <= 25; ++r)
    ansi_console::write(p, before, "\x1b[" + std::to_string(r) + ";1Hrow" + std::to_string(r));
  Screen after = before;
  ansi_console::write(p, after, "\n"); // on row 25: the whole screen moves up
  const auto ch = screen_diff::changes(&before, after);
  ASSERT_EQ(ch.runs.size(), 25u);
  EXPECT_EQ(ch.runs[0], (PaintRun{0, 3, 1}));   // "row1" became "row2": only the digit
  EXPECT_EQ(ch.runs[8], (PaintRun{8, 3, 2}));   // "row9" became "row10"
  EXPECT_EQ(ch.runs[24], (PaintRun{24, 0, 5})); // "row25" blanked
}

} // namespace
