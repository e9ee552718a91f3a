// velmedit's shell on the in-memory screen: the title, the bar and the main area, the
// help line, the Exit window, the hand-over between pull-downs, Esc, and mode 7.
#include "editor/menus.h"

#include "editor/editor_testing.h"
#include "editor/wintk/windows.h"

#include <gtest/gtest.h>

namespace {

using namespace editor_testing;
using keys::scan::left;
using keys::scan::right;

class ShellTest : public EditorTest {
protected:
  void SetUp() override {
    EditorTest::SetUp();
    dir.put("VELMORAN.CNF", sample_config);
  }
};

TEST_F(ShellTest, BarItemsJoinedFramesAndHelpLine) {
  Script s;
  s.key(' ');
  const int bar = s.next();
  s.key('q').key('q');
  ASSERT_EQ(run(s), 0);
  const auto &v = shot(bar);
  EXPECT_EQ(text_at(v, 16, 2, 9), "Configure");
  EXPECT_EQ(text_at(v, 40, 2, 4), "Edit");
  EXPECT_EQ(text_at(v, 59, 2, 4), "Quit");
  EXPECT_EQ(at(v, 16, 2).attr, 0x70); // Configure highlighted
  EXPECT_EQ(at(v, 24, 2).attr, 0x70);
  EXPECT_EQ(at(v, 40, 2).attr, 0x1E); // first letters in yellow
  EXPECT_EQ(at(v, 41, 2).attr, 0x17);
  EXPECT_EQ(at(v, 59, 2).attr, 0x1E);
  EXPECT_EQ(at(v, 15, 2).attr, 0x17);
  // The bar window's frame and the main area's joined to it.
  EXPECT_EQ(at(v, 1, 1).ch, 201);
  EXPECT_EQ(at(v, 80, 1).ch, 187);
  EXPECT_EQ(at(v, 1, 2).ch, 186);
  EXPECT_EQ(at(v, 1, 3).ch, 204);
  EXPECT_EQ(at(v, 2, 3).ch, 205);
  EXPECT_EQ(at(v, 80, 3).ch, 185);
  EXPECT_EQ(at(v, 1, 24).ch, 200);
  EXPECT_EQ(at(v, 80, 24).ch, 188);
  EXPECT_EQ(at(v, 1, 12).ch, 186);
  EXPECT_EQ(at(v, 1, 3).attr, 0x1F);
  EXPECT_EQ(at(v, 40, 12).attr, 0x17);
  // The help line: 79 characters in 0x70; column 80 keeps the cleared screen's cell.
  EXPECT_EQ(text_at(v, 1, 25, 80), "            Use arrow keys to change selection - Return to "
                                   "select               ");
  EXPECT_EQ(at(v, 79, 25).attr, 0x70);
  EXPECT_EQ(at(v, 80, 25).attr, 0x07);
}

TEST_F(ShellTest, ExitWindowPlacedWithShadowAndQuitEnds) {
  Script s;
  s.key(' ').key('Q');
  const int exit = s.next();
  s.key('q');
  ASSERT_EQ(run(s), 0);
  const auto &v = shot(exit);
  EXPECT_EQ(text_at(v, 58, 4, 6), " Exit ");
  EXPECT_EQ(at(v, 58, 4).attr, 0x5F);
  EXPECT_EQ(text_at(v, 59, 5, 4), "Quit");
  EXPECT_EQ(at(v, 59, 5).attr, 0x70);
  EXPECT_EQ(at(v, 58, 5).ch, 186);
  EXPECT_EQ(at(v, 58, 6).ch, 200);
  EXPECT_EQ(at(v, 63, 6).ch, 188);
  for (int r = 5; r <= 7; ++r)
    for (int c = 56; c <= 57; ++c)
      EXPECT_EQ(at(v, c, r), (screen_model::Cell{176, 0x08})) << c << "," << r;
  for (int c = 58; c <= 61; ++c)
    EXPECT_EQ(at(v, c, 7), (screen_model::Cell{176, 0x08})) << c;
  EXPECT_EQ(at(v, 62, 7).attr, 0x17);
  // After the exit the screen is cleared and the cursor shown again.
  EXPECT_EQ(local_screen::row_text(2).find("Configure"), std::string::npos);
  EXPECT_TRUE(local_screen::cursor_shown());
  EXPECT_EQ(wintk::windows_open(), 0);
}

TEST_F(ShellTest, EscInExitWindowReturnsToTheBar) {
  Script s;
  s.key(' ').key('q').esc();
  const int bar = s.next();
  s.key('q').key('q');
  ASSERT_EQ(run(s), 0);
  const auto &v = shot(bar);
  EXPECT_EQ(at(v, 58, 4), (screen_model::Cell{' ', 0x17})); // the Exit window is gone
  EXPECT_EQ(at(v, 56, 5), (screen_model::Cell{' ', 0x17}));
  EXPECT_EQ(at(v, 59, 2).attr, 0x70); // Quit still highlighted on the bar
}

TEST_F(ShellTest, EscOnTheBarSelectsNothingAndFallsBackToConfigure) {
  Script s;
  s.key(' ').ext(right).ext(right).esc();
  const int bar = s.next();
  s.key('q').key('q');
  ASSERT_EQ(run(s), 0);
  EXPECT_EQ(at(shot(bar), 16, 2).attr, 0x70);
  EXPECT_EQ(at(shot(bar), 59, 2).attr, 0x1E);
}

TEST_F(ShellTest, LeftFromConfigureOpensExitAndRightFromExitOpensConfigure) {
  Script s;
  s.key(' ').enter();
  const int config = s.next();
  s.ext(left);
  const int exit = s.next();
  s.ext(right);
  const int config_again = s.next();
  s.esc().key('q').key('q');
  ASSERT_EQ(run(s), 0);
  const auto &c = shot(config);
  // The title, 22 characters, covers the whole top frame row, corners included.
  EXPECT_EQ(text_at(c, 10, 4, 22), " Configuration Editor ");
  EXPECT_EQ(at(c, 10, 4).attr, 0x5F);
  EXPECT_EQ(at(c, 31, 4).attr, 0x5F);
  EXPECT_EQ(text_at(c, 17, 5, 9), "Interface");
  EXPECT_EQ(at(c, 11, 5).attr, 0x70); // the highlight across the interior row
  EXPECT_EQ(at(c, 30, 5).attr, 0x70);
  EXPECT_EQ(text_at(c, 18, 6, 7), "WorkDir");
  EXPECT_EQ(at(c, 18, 6).attr, 0x1F);
  EXPECT_EQ(at(c, 19, 6).attr, 0x17);
  EXPECT_EQ(text_at(c, 16, 12, 10), "OutputConf");
  EXPECT_EQ(at(c, 10, 13).ch, 200);
  EXPECT_EQ(at(c, 8, 5), (screen_model::Cell{176, 0x08}));
  EXPECT_EQ(at(c, 29, 14), (screen_model::Cell{176, 0x08}));
  EXPECT_EQ(text_at(shot(exit), 58, 4, 6), " Exit ");
  EXPECT_EQ(at(shot(exit), 10, 4), (screen_model::Cell{' ', 0x17})); // pull-down closed
  const auto &again = shot(config_again);
  EXPECT_EQ(text_at(again, 10, 4, 22), " Configuration Editor ");
  EXPECT_EQ(at(again, 58, 4), (screen_model::Cell{' ', 0x17}));
}

TEST_F(ShellTest, KeyDuringTheTitleIsConsumed) {
  Script s;
  s.key('q'); // ends the title's wait, does not reach the bar
  const int bar = s.next();
  s.key('q').key('q');
  ASSERT_EQ(run(s), 0);
  EXPECT_EQ(at(shot(bar), 58, 4), (screen_model::Cell{' ', 0x17}));
  EXPECT_EQ(shots().size(), 3u);
}

TEST_F(ShellTest, TitleWindowLinesAndWait) {
  wintk_console::set_monochrome(0);
  wintk_console::init_console();
  wintk::init_windows();
  editor_menus::open_title_window();
  EXPECT_EQ(text_at(screen_model::door_screen(), 25, 7, 31), "Velmoran Editor Version 1.0Beta");
  EXPECT_EQ(text_at(screen_model::door_screen(), 27, 8, 27), "VGA monitor in video mode 3");
  EXPECT_EQ(at(screen_model::door_screen(), 20, 5), (screen_model::Cell{201, 0x07}));
  EXPECT_EQ(at(screen_model::door_screen(), 30, 10).attr, 0x7E);
  // No key: 61,250 polls spread over about two seconds on the clock.
  EXPECT_EQ(editor_menus::title_wait(), 61250);
  EXPECT_GE(clock.waited_ms, 1900);
  EXPECT_LE(clock.waited_ms, 2100);
  // A key waiting ends it at once, and is still there to be read.
  local_screen::push_keys("x");
  EXPECT_EQ(editor_menus::title_wait(), 0);
  EXPECT_TRUE(local_screen::key_pressed());
  EXPECT_EQ(local_screen::read_key(), 'x');
}

TEST_F(ShellTest, MonochromeModeSevenSlowsTheExplosionAndDimsInBlack) {
  Script s;
  s.key(' ').key('q').key('q');
  ASSERT_EQ(run(s, false), 0);
  EXPECT_EQ(editor_menus::disabled_attr, 0x18);
  EXPECT_EQ(editor_menus::config_menu.gap_or_dim_attr, 0x18);
  EXPECT_EQ(wintk::explode_delay, 500);
  const std::int64_t colour_wait = clock.waited_ms;

  clock.waited_ms = 0;
  Script m;
  m.key(' ').key('q').key('q');
  ASSERT_EQ(run(m, true), 0);
  EXPECT_EQ(editor_menus::disabled_attr, 0x00);
  EXPECT_EQ(editor_menus::user_menu.gap_or_dim_attr, 0x00);
  EXPECT_EQ(wintk::explode_delay, 3500);
  EXPECT_GT(clock.waited_ms, colour_wait); // the Exit window grew seven times slower
}

} // namespace
