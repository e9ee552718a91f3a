// Tests of the local screen: the BIOS writer and its scroll region, the two channels,
// the 0-then-scan-code key rule, and the screen dump, local key file and binding of a real start.
#include "platform/screen/local_screen.h"

#include "platform/clock/clock.h"
#include "platform/screen/keys.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace ls = local_screen;

namespace {

// Fills every row with its own letter ('A' on row 1 ... 'Y' on row 25).
void fill_rows() {
  for (int r = 1; r <= 25; ++r) {
    ls::set_cursor(1, r);
    ls::bios_write(std::string(1, static_cast<char>('A' + r - 1)));
  }
}

struct Pos {
  int col, row;
};
Pos cursor() {
  return {ls::cursor_column(), ls::cursor_row()};
}

TEST(LocalScreen, StartValues) {
  ls::init_model_only();
  EXPECT_EQ(ls::region_bottom, 25);
  EXPECT_EQ(ls::screen_attr, 0x0F);
  EXPECT_EQ(ls::pending_scan, 0);
  EXPECT_FALSE(ls::status_shown);
  EXPECT_EQ(cursor().col, 1);
  EXPECT_EQ(cursor().row, 1);
  EXPECT_EQ(ls::keyboard_fd(), -1);
  EXPECT_FALSE(ls::key_pressed());
}

TEST(LocalScreen, CharacterInColumn80OfTheRegionsLastRowScrollsOnlyTheRegion) {
  ls::init_model_only();
  fill_rows();
  ls::set_region_bottom(23);
  ls::set_cursor(80, 23);
  ls::bios_write("z");
  EXPECT_EQ(cursor().col, 1);
  EXPECT_EQ(cursor().row, 23);
  EXPECT_EQ(ls::char_at(1, 1), 'B');   // rows 1-23 moved up
  EXPECT_EQ(ls::char_at(80, 22), 'z'); // the character went up with its row
  EXPECT_EQ(ls::row_text(23), std::string(80, ' '));
  EXPECT_EQ(ls::attr_at(1, 23), 0x0F); // new line in screen_attr
  EXPECT_EQ(ls::char_at(1, 24), 'X');  // the status rows kept their contents
  EXPECT_EQ(ls::char_at(1, 25), 'Y');
}

TEST(LocalScreen, LineFeedScrollsOnlyOnTheRegionsLastRow) {
  struct Case {
    int region, row;
    Pos want;
    char row1; // what row 1 holds afterwards: 'A' = no scroll, 'B' = scrolled
  } cases[] = {
      {23, 22, {7, 23}, 'A'}, // inside the region: down one row
      {23, 23, {7, 23}, 'B'}, // on its last row: the region scrolls
      {23, 24, {7, 25}, 'A'}, // below it: down to row 25, nothing scrolls
      {23, 25, {7, 25}, 'A'}, // row 25 below the region: stays (never off the screen)
      {25, 25, {7, 25}, 'B'}, // whole screen as region: row 25 scrolls everything
  };
  for (const auto &c : cases) {
    ls::init_model_only();
    fill_rows();
    ls::set_region_bottom(c.region);
    ls::set_cursor(7, c.row);
    ls::bios_write("\n");
    EXPECT_EQ(cursor().col, c.want.col) << c.region << "/" << c.row;
    EXPECT_EQ(cursor().row, c.want.row) << c.region << "/" << c.row;
    EXPECT_EQ(ls::char_at(1, 1), c.row1) << c.region << "/" << c.row;
    EXPECT_EQ(ls::char_at(1, 25), c.region == 25 && c.row1 == 'B' ? ' ' : 'Y');
  }
}

TEST(LocalScreenBios, AfterSetRegionFullALineFeedOnRow25ScrollsTheWholeScreen) {
  ls::init_model_only();
  fill_rows();
  ls::set_region_bottom(23);
  ls::set_region_full();
  ls::set_cursor(1, 25);
  ls::bios_write("\n");
  EXPECT_EQ(ls::char_at(1, 24), 'Y');
  EXPECT_EQ(ls::row_text(25), std::string(80, ' '));
}

TEST(LocalScreen, WrapBelowTheRegionScrollsTheRegionAndStaysOnItsRow) {
  ls::init_model_only();
  fill_rows();
  ls::set_region_bottom(23);
  ls::set_cursor(80, 25);
  ls::bios_write("!");
  EXPECT_EQ(ls::char_at(80, 25), '!');
  EXPECT_EQ(cursor().col, 1);
  EXPECT_EQ(cursor().row, 25);
  EXPECT_EQ(ls::char_at(1, 1), 'B'); // rows 1-23 scrolled
  EXPECT_EQ(ls::char_at(1, 24), 'X');
}

TEST(LocalScreen, BackspaceCarriageReturnBellAndAttribute) {
  ls::init_model_only();
  ls::bios_write("\b");
  EXPECT_EQ(cursor().col, 1); // BS at column 1 leaves the cursor
  ls::screen_attr = 0x70;
  ls::bios_write("abc\b\bX\a");
  EXPECT_EQ(ls::row_text(1).substr(0, 3), "aXc");
  EXPECT_EQ(cursor().col, 3); // BEL sounds without moving
  EXPECT_EQ(ls::bell_count(), 1);
  EXPECT_EQ(ls::attr_at(1, 1), 0x70);
  ls::bios_write_line("\x18\x19"); // control codes show as glyphs on the BIOS road
  EXPECT_EQ(ls::row_text(1).substr(0, 8), "aX↑↓");
  EXPECT_EQ(cursor().col, 1);
  EXPECT_EQ(cursor().row, 2);
}

TEST(LocalScreen, BlankingUsesScreenAttr) {
  ls::init_model_only();
  fill_rows();
  ls::screen_attr = 0x70;
  ls::set_cursor(40, 24);
  ls::blank_to_line_end();
  EXPECT_EQ(ls::char_at(1, 24), 'X');
  EXPECT_EQ(ls::char_at(40, 24), ' ');
  EXPECT_EQ(ls::attr_at(80, 24), 0x70);
  EXPECT_EQ(ls::attr_at(39, 24), 0x07); // left of the cursor: as it was
  EXPECT_EQ(cursor().col, 40);
  ls::screen_attr = 0x0F;
  ls::blank_screen();
  EXPECT_EQ(cursor().col, 1);
  EXPECT_EQ(cursor().row, 1);
  std::string blank;
  for (int i = 0; i < 25; ++i)
    blank += std::string(80, ' ') + "\n";
  EXPECT_EQ(ls::screen_text(), blank);
  EXPECT_EQ(ls::attr_at(1, 1), 0x0F);
}

TEST(LocalScreen, CallerTextScrollingTheRegionNeverMovesTheStatusRows) {
  ls::init_model_only();
  ls::set_cursor(1, 24);
  ls::screen_attr = 0x70;
  ls::bios_write("status row 24");
  ls::screen_attr = 0x0F;
  ls::set_region_bottom(23);
  ls::set_cursor(1, 23);
  // The runtime's road for caller lines: text to DOS output, the line feed to the BIOS.
  for (int i = 0; i < 30; ++i) {
    ls::dos_console_write("\x1b[1;32mline\x1b[0m\r");
    ls::bios_write("\n");
  }
  EXPECT_EQ(ls::row_text(24).substr(0, 13), "status row 24");
  EXPECT_EQ(ls::attr_at(1, 24), 0x70);
  EXPECT_EQ(ls::row_text(22).substr(0, 4), "line");
  EXPECT_EQ(ls::attr_at(1, 22), 0x0A);
  ls::dos_console_write("\a");
  EXPECT_EQ(ls::bell_count(), 1);
}

// Runs of whole lines given at once (where lines_whole() allows) leave the screen as the
// same lines written one at a time, however the runs are cut, whatever is looked at or changed
// between them (a row read, the cursor asked for, a status-row write under another attribute, a new
// region, text of another kind), and the runs' lines past a few screenfuls are never all kept.
TEST(LocalScreen, LinesAtOnceLeaveWhatOneAtATimeLeavesWhateverComesBetween) {
  auto run = [](int from, int n) {
    static const char *const colours[] = {"1;33", "0;36", "5", "1;37;44", "33", "", "7"};
    std::string t;
    for (int i = from; i < from + n; ++i)
      t += "\x1b[" + std::string(colours[i % 7]) + "mrun line " + std::to_string(i) + "\r\n";
    return t;
  };
  // Between runs: what is done there, through the module, the same on both sides.
  using Between = void (*)();
  const Between betweens[] = {
      [] {},
      [] { (void)ls::row_text(3); },
      [] { (void)ls::cursor_row(); },
      [] {
        const int c = ls::cursor_column(), r = ls::cursor_row();
        ls::screen_attr = 0x70;
        ls::set_cursor(1, 25);
        ls::bios_write("status");
        ls::screen_attr = 0x0F;
        ls::set_cursor(c, r);
      },
      [] { ls::set_region_bottom(ls::region_bottom == 23 ? 25 : 23); },
      [] { ls::dos_console_write("\x1b[1;32mtext "); },
      [] { ls::screen_attr = 0x1E; },
  };
  const int sizes[] = {3, 60, 1, 24, 26, 2, 49, 51, 5, 200, 7};
  auto show = [&](bool at_once, std::size_t between) {
    ls::init_model_only();
    ls::set_region_bottom(23);
    ls::set_cursor(1, 12);
    int from = 0, k = 0;
    std::string looks;
    for (const int n : sizes) {
      const std::string lines = run(from, n);
      if (at_once && ls::lines_whole()) {
        ls::console_lines(lines, n);
      } else {
        for (std::size_t at = 0; at < lines.size(); at = lines.find('\n', at) + 1) {
          ls::dos_console_write(lines.substr(at, lines.find('\r', at) - at));
          ls::line_end();
        }
      }
      from += n;
      if (++k % 2 == 0)
        betweens[between]();
      if (k % 3 == 0) // the other runs' lines may still wait when the next come
        looks += std::to_string(ls::cursor_column()) + ":" + ls::row_text(11) + ":" +
                 std::to_string(ls::attr_at(80, 22)) + "," + std::to_string(ls::attr_at(80, 23)) +
                 "\n";
    }
    looks += ls::screen_text() + std::to_string(ls::cursor_row()) + "\n";
    for (int r = 1; r <= 25; ++r) // the text's colour, and the blank's of the rows scrolled in
      looks += std::to_string(ls::attr_at(1, r)) + "," + std::to_string(ls::attr_at(80, r)) + " ";
    return looks;
  };
  for (std::size_t b = 0; b < std::size(betweens); ++b)
    EXPECT_EQ(show(true, b), show(false, b)) << "between runs: case " << b;
}

TEST(LocalScreen, ExtendedKeyReadsAsZeroThenItsScanCode) {
  ls::init_model_only();
  ls::push_extended_key(keys::scan::f5);
  EXPECT_TRUE(ls::key_pressed());
  EXPECT_EQ(ls::read_key(), 0);
  EXPECT_EQ(ls::pending_scan, keys::scan::f5);
  EXPECT_TRUE(ls::key_pressed());
  EXPECT_EQ(ls::read_key(), keys::scan::f5);
  EXPECT_EQ(ls::pending_scan, 0);
  EXPECT_FALSE(ls::key_pressed());

  ls::push_keys(std::string{'a', '\0', char(keys::scan::f10), '\r'});
  EXPECT_EQ(ls::read_key(), 'a');
  EXPECT_EQ(ls::read_key(), 0);
  EXPECT_EQ(ls::read_key(), keys::scan::f10);
  EXPECT_EQ(ls::read_key(), 13);
}

using test_support::read_file;

int binds = 0, unbinds = 0;
void bind_counted() {
  ++binds;
}
void unbind_counted() {
  ++unbinds;
}

TEST(LocalScreen, BindingWaitsForARealStart) {
  binds = unbinds = 0;
  ls::init_model_only();
  ls::set_binding({bind_counted, unbind_counted});
  EXPECT_EQ(binds, 0); // tests and tools keep the layers above as they are
  ls::set_binding({});
  EXPECT_EQ(unbinds, 0);
}

TEST(LocalScreen, RealStartDumpsTheScreenReadsTheKeyFileAndTakesStdout) {
  binds = unbinds = 0;
  const test_support::ScratchDir scratch("velm_screen");
  ASSERT_FALSE(scratch.root.empty());
  const std::string dump = scratch.path("screen.txt"), keys = scratch.path("keys");
  ASSERT_EQ(mkfifo(keys.c_str(), 0600), 0);
  setenv("TERM", "dumb", 1); // never the developer's terminal, even when run by hand
  setenv("VELMORAN_SCREEN_DUMP", dump.c_str(), 1);
  setenv("VELMORAN_LOCAL_KEYS", keys.c_str(), 1);
  pc_clock::FakeClock fake;
  pc_clock::set_clock(&fake);
  std::streambuf *const real_stdout = std::cout.rdbuf();

  ls::init();
  EXPECT_FALSE(ls::terminal_active());
  ASSERT_GE(ls::keyboard_fd(), 0);
  EXPECT_FALSE(ls::key_pressed());
  EXPECT_NE(read_file(dump).find("cursor 1,1\n"), std::string::npos);

  // Plain writes of the runtime's own go to the BIOS writer, not to standard output.
  std::cout << "hello" << std::flush;
  EXPECT_EQ(ls::row_text(1).substr(0, 5), "hello");
  // Within one burst the dump is not rewritten; the wait before input draws it.
  EXPECT_EQ(read_file(dump).find("hello"), std::string::npos);
  ls::refresh_now();
  EXPECT_NE(read_file(dump).find("hello" + std::string(75, ' ') + "\n"), std::string::npos);
  fake.advance(100);
  ls::set_cursor(1, 25);
  ls::dos_console_write("row 25");
  EXPECT_NE(read_file(dump).find("\nrow 25"), std::string::npos); // interval passed: drawn
  EXPECT_NE(read_file(dump).find("cursor 7,25\n"), std::string::npos);

  // A binding named once the console runs is bound at once, and undone at shutdown.
  ls::set_binding({bind_counted, unbind_counted});
  EXPECT_EQ(binds, 1);
  EXPECT_EQ(unbinds, 0);

  {
    const int w = open(keys.c_str(), O_WRONLY);
    ASSERT_GE(w, 0);
    const char typed[] = {'y', '\0', char(keys::scan::f9)};
    ASSERT_EQ(write(w, typed, 3), 3);
    close(w);
  }
  EXPECT_EQ(ls::read_key(), 'y');
  EXPECT_EQ(ls::read_key(), 0);
  EXPECT_EQ(ls::read_key(), keys::scan::f9);

  ls::dos_console_write("\x1b[2Jbye");
  ls::shutdown();
  EXPECT_NE(read_file(dump).find("bye"), std::string::npos);
  EXPECT_EQ(std::cout.rdbuf(), real_stdout); // standard output given back
  EXPECT_EQ(unbinds, 1);
  ls::shutdown(); // a second shutdown undoes nothing twice
  EXPECT_EQ(unbinds, 1);
  ls::set_binding({});
  pc_clock::set_clock(nullptr);
}

// A long display asks on every write; the key file is read only now and then, yet a key
// typed during the output is seen within a few asks once 2 ms have passed, or within a
// few hundred asks; the clock itself is read only every few asks while they come fast.
TEST(LocalScreen, KeyTypedDuringOutputIsSeenWithinAFewAsksOrMilliseconds) {
  char tmpl[] = "/tmp/velm_screen_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl, keys = dir + "/keys";
  ASSERT_EQ(mkfifo(keys.c_str(), 0600), 0);
  setenv("TERM", "dumb", 1);
  unsetenv("VELMORAN_SCREEN_DUMP");
  setenv("VELMORAN_LOCAL_KEYS", keys.c_str(), 1);
  struct CountingClock : pc_clock::FakeClock {
    int readings = 0;
    std::int64_t monotonic_ms() override {
      ++readings;
      return FakeClock::monotonic_ms();
    }
  } fake;
  pc_clock::set_clock(&fake);
  ls::init_model_only(); // a real start even after another test's
  ls::init();
  const int w = open(keys.c_str(), O_WRONLY);
  ASSERT_GE(w, 0);
  auto type = [&](char k) { ASSERT_EQ(write(w, &k, 1), 1); };

  EXPECT_FALSE(ls::key_pressed_during_output()); // the first ask looks
  type('a');
  int asks = 1;
  while (!ls::key_pressed_during_output() && asks < 1000)
    ++asks;
  EXPECT_GT(asks, 1);   // not looked at on every write
  EXPECT_LE(asks, 256); // but within a few hundred writes on a clock that stands still
  EXPECT_EQ(ls::read_key(), 'a');
  fake.readings = 0;
  for (int i = 0; i < 160; ++i)
    EXPECT_FALSE(ls::key_pressed_during_output());
  EXPECT_LE(fake.readings, 15); // the clock read about every 16th ask while they come fast

  EXPECT_FALSE(ls::key_pressed_during_output());
  type(char(11)); // Ctrl-K
  EXPECT_FALSE(ls::key_pressed_during_output());
  fake.advance(2);
  asks = 1;
  while (!ls::key_pressed_during_output() && asks < 1000)
    ++asks;
  EXPECT_LE(asks, 16); // 2 ms later one of the next few writes sees it
  EXPECT_EQ(ls::read_key(), 11);

  ls::push_keys("p"); // keys already at hand are seen at once
  EXPECT_TRUE(ls::key_pressed_during_output());
  EXPECT_EQ(ls::read_key(), 'p');

  close(w);
  ls::shutdown();
  ls::init_model_only();
  pc_clock::set_clock(nullptr);
  unsetenv("VELMORAN_LOCAL_KEYS");
  unlink(keys.c_str());
  rmdir(dir.c_str());
}

} // namespace
