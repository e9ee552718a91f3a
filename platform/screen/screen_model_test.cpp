// Tests of the screen model and code page 437: the glyph table, the BIOS scroll and
// blank on rectangles, and the text dump that end-to-end tests read.
#include "platform/charset/cp437.h"
#include "platform/screen/screen_dump.h"
#include "platform/screen/screen_model.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>
#include <vector>

namespace {

TEST(Cp437, GlyphsForBoxesArrowsShadeAndControlCodes) {
  struct Case {
    int byte;
    const char *utf8;
  } cases[] = {
      {0xC9, "╔"}, {0xCD, "═"}, {0xBB, "╗"}, {0xBA, "║"}, {0xC4, "─"}, {0xB3, "│"}, {0xDA, "┌"},
      {0xC5, "┼"}, {0xDB, "█"}, {0x18, "↑"}, {0x19, "↓"}, {0x1A, "→"}, {0x1B, "←"}, {0xB0, "░"},
      {0xB1, "▒"}, {0xB2, "▓"}, {0x01, "☺"}, {0x03, "♥"}, {0x07, "•"}, {0x0D, "♪"}, {0x10, "►"},
      {0x7F, "⌂"}, {0x00, " "}, {0xFF, " "}, {'A', "A"},  {0x82, "é"}, {0xE1, "ß"}, {0xFA, "·"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(cp437::to_utf8(c.byte), c.utf8) << c.byte;
  // Every glyph maps back to its byte (space to 0x20, not 0x00).
  for (int b = 1; b < 255; ++b)
    EXPECT_EQ(cp437::from_unicode(cp437::to_unicode(b)), b) << b;
  EXPECT_EQ(cp437::from_unicode(U'€'), -1);
}

TEST(ScreenModel, ScrollMovesOnlyTheRectangleAndLineCountZeroBlanksIt) {
  screen_model::reset(0x07);
  for (int r = 0; r < 25; ++r) {
    screen_model::set_cursor(0, r);
    screen_model::write_char(static_cast<std::uint8_t>('A' + r), 0x07);
    screen_model::set_cursor(79, r);
    screen_model::write_char(static_cast<std::uint8_t>('a' + r), 0x07);
  }
  screen_model::scroll_up(0, 0, 22, 78, 1, 0x1F); // rows 1-23, not column 80
  EXPECT_EQ(screen_model::cell(0, 0).ch, 'B');
  EXPECT_EQ(screen_model::cell(0, 21).ch, 'W');
  EXPECT_EQ(screen_model::cell(0, 22).ch, ' ');
  EXPECT_EQ(screen_model::cell(0, 22).attr, 0x1F);
  EXPECT_EQ(screen_model::cell(0, 23).ch, 'X'); // below the rectangle: untouched
  EXPECT_EQ(screen_model::cell(79, 0).ch, 'a'); // right of it: untouched

  screen_model::scroll_up(23, 0, 24, 79, 0, 0x70);
  EXPECT_EQ(screen_model::row_text(23), std::string(80, ' '));
  EXPECT_EQ(screen_model::cell(5, 24).attr, 0x70);
  EXPECT_EQ(screen_model::cell(0, 22).attr, 0x1F);
}

// Scrolls of every shape, many times over (the rows sit in a ring that a scroll from the
// top turns), against a plain copy of rows on a picture of its own.
TEST(ScreenModel, RepeatedScrollsOfEveryShapeMatchPlainRowCopies) {
  struct Shape {
    int top, left, bottom, right, lines;
  } shapes[] = {{0, 0, 24, 79, 1},  {0, 0, 22, 79, 1}, {0, 0, 22, 79, 3}, {0, 0, 19, 79, 2},
                {0, 0, 10, 79, 1},  {2, 0, 24, 79, 1}, {0, 5, 24, 79, 1}, {0, 0, 24, 78, 2},
                {0, 0, 24, 79, 24}, {0, 0, 22, 79, 0}};
  using Picture = std::vector<std::vector<int>>;
  for (const Shape &sh : shapes) {
    screen_model::Screen s;
    screen_model::reset(s, 0x07);
    Picture want(25, std::vector<int>(80, ' ' | 0x07 << 8));
    int n = 0;
    for (int round = 0; round < 60; ++round) {
      // A mark in every row, so that a row in the wrong place shows.
      for (int r = 0; r < 25; ++r) {
        const auto ch = static_cast<std::uint8_t>(33 + (n++ % 90));
        screen_model::set_cursor(s, (r * 7 + round) % 80, r);
        screen_model::write_char(s, ch, 0x1E);
        want[r][(r * 7 + round) % 80] = ch | 0x1E << 8;
      }
      const auto attr = static_cast<std::uint8_t>(round);
      screen_model::scroll_up(s, sh.top, sh.left, sh.bottom, sh.right, sh.lines, attr);
      const bool all = sh.lines <= 0 || sh.lines > sh.bottom - sh.top;
      for (int r = sh.top; r <= sh.bottom; ++r)
        for (int c = sh.left; c <= sh.right; ++c)
          want[r][c] = !all && r + sh.lines <= sh.bottom ? want[r + sh.lines][c] : ' ' | attr << 8;
      for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
          const screen_model::Cell &got = screen_model::cell(s, c, r);
          ASSERT_EQ(got.ch | got.attr << 8, want[r][c])
              << "shape " << sh.top << "," << sh.left << "-" << sh.bottom << "," << sh.right
              << " by " << sh.lines << ", round " << round << ", cell " << c << "," << r;
        }
    }
  }
}

TEST(ScreenModel, DumpHasTheTextTheCursorAndAttributeRuns) {
  screen_model::reset(0x07);
  screen_model::blank(24, 0, 24, 79, 0x70);
  screen_model::set_cursor(10, 24);
  screen_model::write_char(0xC9, 0xF0);
  screen_model::set_cursor(4, 2);
  const std::string d = screen_model::dump();
  EXPECT_NE(d.find(std::string(10, ' ') + "╔" + std::string(69, ' ') + "\ncursor 5,3\n"),
            std::string::npos);
  EXPECT_NE(d.find("attr 01 07:80\n"), std::string::npos);
  EXPECT_NE(d.find("attr 25 70:10 F0:1 70:69\n"), std::string::npos);
  EXPECT_EQ(std::count(d.begin(), d.end(), '\n'), 25 + 1 + 25);

  // What an end-to-end test does with it.
  const test_support::ScratchDir scratch("velm_dump");
  ASSERT_FALSE(scratch.root.empty());
  const std::string path = scratch.path("screen.txt");
  EXPECT_FALSE(screen_dump::wait_for_text(path, "x", 0)); // no dump yet
  ASSERT_TRUE(screen_dump::write_atomically(path, d));
  std::string last;
  EXPECT_TRUE(screen_dump::wait_for_text(path, "╔", 1000, &last));
  EXPECT_EQ(screen_dump::row(last, 25), std::string(10, ' ') + "╔" + std::string(69, ' '));
  EXPECT_EQ(screen_dump::row(last, 1), std::string(80, ' '));
}

// A Screen is a value: changes to one leave a copy and the door's screen alone, and its
// generation grows with every change.
TEST(ScreenModel, ScreensAreIndependentValues) {
  screen_model::reset(0x07);
  screen_model::Screen window;
  screen_model::reset(window, 0x1F);
  const std::uint64_t g = window.generation;
  screen_model::set_cursor(window, 3, 2);
  screen_model::write_char(window, 0xDB, 0x1F);
  EXPECT_EQ(window.generation, g + 2);
  const screen_model::Screen saved = window;
  screen_model::scroll_up(window, 0, 0, 24, 79, 1, 0x07);
  EXPECT_EQ(screen_model::cell(saved, 3, 2).ch, 0xDB);
  EXPECT_EQ(screen_model::cell(window, 3, 1).ch, 0xDB);
  EXPECT_EQ(screen_model::row_text(window, 1), "   █" + std::string(76, ' '));
  EXPECT_EQ(screen_model::cell(3, 2).ch, ' '); // the door's screen is untouched
  EXPECT_EQ(screen_model::cursor_column(), 0);
  screen_model::ring_bell(window);
  EXPECT_EQ(screen_model::bells_rung(), 0);
  EXPECT_EQ(screen_model::take_bells(window), 1);
}

} // namespace
