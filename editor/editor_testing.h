// Test support for velmedit's tests: a scratch door directory as the current directory,
// the screen in memory on a fake clock, scripted keys, and the screen as it stood each
// time the editor waited for a key.
#pragma once

#include "editor/menus.h"
#include "editor/wintk/console.h"
#include "platform/clock/clock.h"
#include "platform/screen/keys.h"
#include "platform/screen/local_screen.h"
#include "platform/screen/screen_model.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace editor_testing {

// The screens seen before each key read, in order.
inline std::vector<screen_model::Screen> &shots() {
  static std::vector<screen_model::Screen> s;
  return s;
}
// The screens seen at each timed wait (the user editor's two seconds), in order.
inline std::vector<screen_model::Screen> &waits() {
  static std::vector<screen_model::Screen> s;
  return s;
}
inline void take_shot(bool key) {
  (key ? shots() : waits()).push_back(screen_model::door_screen());
}

// Keys in PC form; each key (an extended one too) is one read, so the index of a key
// in the script is the index of the screen seen before it.
struct Script {
  std::string bytes;
  int count = 0;
  Script &key(char c) {
    bytes += c;
    ++count;
    return *this;
  }
  Script &ext(std::uint8_t scan) {
    bytes += '\0';
    bytes += static_cast<char>(scan);
    ++count;
    return *this;
  }
  Script &text(const std::string &t) {
    for (char c : t)
      key(c);
    return *this;
  }
  Script &line(const std::string &t) { return text(t).key('\r'); }
  Script &enter() { return key('\r'); }
  Script &esc() { return key(27); }
  int next() const { return count; } // index of the screen before the next key
};

constexpr const char *sample_config = "BIOS\r\nC:\\WORK\r\nVELMORAN.USR\r\n10\r\n5\r\n"
                                      "VELMORAN.LOG\r\nN\r\n";

class EditorTest : public ::testing::Test {
protected:
  test_support::ScratchDir dir{"velmedit"};
  pc_clock::FakeClock clock;
  char old_cwd[4096] = {};

  void SetUp() override {
    ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
    ASSERT_EQ(chdir(dir.root.c_str()), 0);
    pc_clock::set_clock(&clock);
    local_screen::init_model_only();
    wintk_console::set_key_observer(take_shot);
    shots().clear();
    waits().clear();
  }
  void TearDown() override {
    wintk_console::set_key_observer(nullptr);
    wintk_console::set_monochrome(-1);
    pc_clock::set_clock(nullptr);
    ASSERT_EQ(chdir(old_cwd), 0);
  }
  // Runs the editor on the script; the first key ends the title's wait and is consumed.
  // The script must end the program (its keys are all the keys there are).
  int run(const Script &s, bool mono = false) {
    local_screen::push_keys(s.bytes);
    wintk_console::set_monochrome(mono ? 1 : 0);
    return editor_menus::run_editor();
  }
  const screen_model::Screen &shot(int i) {
    EXPECT_LT(i, static_cast<int>(shots().size()));
    return shots().at(static_cast<std::size_t>(i));
  }
};

// The cell at 1-based column and row.
inline const screen_model::Cell &at(const screen_model::Screen &s, int column, int row) {
  return s.cells[row - 1][column - 1];
}
// The text of a row from a column, count characters (code page 437 bytes as chars).
inline std::string text_at(const screen_model::Screen &s, int column, int row, int count) {
  std::string out;
  for (int c = column; c < column + count && c <= 80; ++c)
    out += static_cast<char>(at(s, c, row).ch);
  return out;
}

} // namespace editor_testing
