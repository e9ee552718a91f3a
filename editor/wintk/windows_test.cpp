// The window toolkit on the in-memory screen: save-under of window and shadow, unclipped
// writes, make_attr, line input inside the text area, and disabled pull-down items.
#include "editor/wintk/windows.h"

#include "editor/wintk/console.h"
#include "editor/wintk/menus.h"
#include "platform/clock/clock.h"
#include "platform/screen/keys.h"
#include "platform/screen/local_screen.h"
#include "platform/screen/screen_model.h"

#include <gtest/gtest.h>

namespace {

class WindowsTest : public ::testing::Test {
protected:
  pc_clock::FakeClock clock;
  void SetUp() override {
    pc_clock::set_clock(&clock);
    local_screen::init_model_only();
    wintk::init_windows();
    wintk::reset_menus();
  }
  void TearDown() override { pc_clock::set_clock(nullptr); }
  const screen_model::Cell &at(int column, int row) {
    return screen_model::door_screen().cells[row - 1][column - 1];
  }
};

TEST_F(WindowsTest, CloseRestoresEveryCoveredCellShadowIncluded) {
  for (int r = 1; r <= 25; ++r)
    wintk::write_at(r, 1, std::string(80, static_cast<char>('a' + r % 26)), 0x1E);
  const screen_model::Screen before = screen_model::door_screen();
  wintk::open_window(4, 10, 10, 22, 0x17, 0x1F, 10, 0x08, 5, 1);
  wintk::open_window(8, 8, 4, 65, 0x5F, 0x5E, 2, 0x00, 1, 0);
  EXPECT_EQ(at(6, 12).attr, 0x00); // kind 1 recolours only
  EXPECT_EQ(at(6, 12).ch, before.cells[11][5].ch);
  EXPECT_EQ(at(9, 9).attr, 0x5F);
  EXPECT_EQ(local_screen::cursor_column(), 9);
  EXPECT_EQ(local_screen::cursor_row(), 9);
  wintk::close_window();
  EXPECT_EQ(at(8, 5), (screen_model::Cell{176, 0x08})); // the pull-down's shadow is back
  wintk::close_window();
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c)
      ASSERT_EQ(screen_model::door_screen().cells[r][c], before.cells[r][c]) << c << "," << r;
  EXPECT_GT(clock.waited_ms, 0); // the explosion took its steps on the clock
}

TEST_F(WindowsTest, WindowWritesAreNotClippedAndMakeAttrMatchesItsTable) {
  wintk::open_window(8, 8, 4, 65, 0x5F, 0x5E, 2, 0, 0, 0);
  wintk::write_in_window(1, 70, "xyz"); // past the frame and past column 80
  EXPECT_EQ(at(78, 9).ch, 'x');
  EXPECT_EQ(at(80, 9).ch, 'z');
  EXPECT_EQ(at(72, 9).ch, 186); // the frame between them stays
  wintk::write_at(25, 80, "", 0x70);
  EXPECT_EQ(at(80, 25).attr, 0x07);
  EXPECT_EQ(wintk::make_attr(14, 7), 0x7E);
  EXPECT_EQ(wintk::make_attr(7, 1), 0x17);
  EXPECT_EQ(wintk::make_attr(15, 5), 0x5F);
  EXPECT_EQ(wintk::make_attr(8, 0), 0x08);
  EXPECT_EQ(wintk::make_attr(16 + 4, 9), 0x94); // blink, background cut to 3 bits
}

TEST_F(WindowsTest, LineInputEchoesInTheTextAreaWithBackspace) {
  wintk::open_window(8, 8, 5, 10, 0x5F, 0x5E, 2, 0, 0, 0);
  wintk_console::goto_xy(5, 1);
  local_screen::push_keys(std::string("abcd\b\bX") + '\0' + char(keys::scan::left) + "\r");
  EXPECT_EQ(wintk_console::read_line(), "abX");
  EXPECT_EQ(at(13, 9).ch, 'a');
  EXPECT_EQ(at(15, 9), (screen_model::Cell{'X', 0x5F}));
  EXPECT_EQ(at(16, 9), (screen_model::Cell{' ', 0x5F})); // taken back
  // A line longer than the row goes on at the start of the next row of the area.
  wintk_console::goto_xy(7, 2);
  local_screen::push_keys("12345\r");
  EXPECT_EQ(wintk_console::read_line(), "12345");
  EXPECT_EQ(at(16, 10).ch, '2');
  EXPECT_EQ(at(9, 11).ch, '3');
}

TEST_F(WindowsTest, PullDownSkipsDisabledItemsAndHandsOverOnlyFromTheBar) {
  wintk::MenuRecord m;
  m.items[0] = "One";
  m.items[1] = "Two";
  m.items[2] = "Six";
  m.count = 3;
  m.enable_mask = "101";
  m.hot_attr = 0x1F;
  m.gap_or_dim_attr = 0x18;
  m.hot_letters = true;
  wintk::open_window(4, 10, 5, 12, 0x17, 0x1F, 10, 0x08, 5, 0);
  local_screen::push_keys(std::string(1, '\0') + char(keys::scan::down) + "t\r");
  wintk::pull_down_menu(m); // Down passes "Two"; t matches only a disabled item
  EXPECT_EQ(m.choice, 3);
  EXPECT_EQ(at(11, 6).attr, 0x18);
  EXPECT_TRUE(wintk::reopen_flag);
  local_screen::push_keys(std::string(1, '\0') + char(keys::scan::left) + "\x1b");
  wintk::pull_down_menu(m); // no bar: Left is ignored, Esc leaves
  EXPECT_EQ(m.choice, 0);
  EXPECT_FALSE(wintk::reopen_flag);
  wintk::bar_active = true;
  m.choice = 3;
  local_screen::push_extended_key(keys::scan::right);
  wintk::pull_down_menu(m);
  EXPECT_EQ(m.choice, 0);
  EXPECT_EQ(m.last_choice, 3);
  EXPECT_EQ(wintk::return_direction, 1);
}

} // namespace
