// Tests of the console socket's frames: screens carried whole and as changes, read back
// in any pieces, and frames that are not ours refused.
#include "platform/screen/console_protocol.h"

#include <gtest/gtest.h>

namespace {

using namespace console_protocol;
using screen_model::Screen;

// Cells on row 23 and the bottom right corner, with characters and one attribute at 0x80 or above,
// so a byte treated as signed or a lost last cell would show. The cursor is set before each write,
// so no position depends on what write_char does to it.
Screen sample() {
  Screen s;
  screen_model::reset(s, 0x07);
  screen_model::set_cursor(s, 5, 23);
  for (int c = 0; c < 80; c += 7) {
    screen_model::set_cursor(s, c, 23);
    screen_model::write_char(s, static_cast<std::uint8_t>(0xB0 + c % 16), 0x70);
  }
  screen_model::set_cursor(s, 79, 24);
  screen_model::write_char(s, 0xFF, 0xF0);
  screen_model::set_cursor(s, 12, 3);
  return s;
}

// The cursor counts too: two screens with equal cells but different cursors are not the same.
bool same(const Screen &a, const Screen &b) {
  for (int r = 0; r < screen_model::rows; ++r)
    for (int c = 0; c < screen_model::columns; ++c)
      if (!(a.cells[r][c] == b.cells[r][c]))
        return false;
  return a.cursor_column == b.cursor_column && a.cursor_row == b.cursor_row;
}

// The console's screen, after the frames arrived in pieces of the given size.
Screen read_back(const std::string &bytes, std::size_t piece, Taken &taken, Screen start = {}) {
  // One Reader serves all the pieces, since a frame cut between two calls waits in its buffer.
  Reader r;
  for (std::size_t at = 0; at < bytes.size(); at += piece)
    EXPECT_TRUE(take(r, std::string_view(bytes).substr(at, piece), start, taken));
  // Bytes left here would mean a frame whose length field claims more than was sent.
  EXPECT_TRUE(r.buffer.empty());
  return start;
}

TEST(ConsoleProtocol, ScreensArriveWholeAndAsChangesInAnyPieces) {
  const Screen first = sample();
  Screen second = first;
  screen_model::set_cursor(second, 0, 0);
  screen_model::write_char(second, 'A', 0x1E);
  screen_model::scroll_up(second, 0, 0, 22, 79, 1, 0x07);
  screen_model::set_cursor(second, 40, 10);
  const std::string whole = encode_whole(first);
  // 3 + 2 + 2 * 25 * 80 = 4005 bytes.
  EXPECT_EQ(header_size + whole_screen_payload, whole.size());
  const std::string delta = encode_changes(first, second);
  ASSERT_EQ(changes, delta[0]);
  EXPECT_LT(delta.size(), whole.size());
  // Size 1 cuts even the headers. Size 7 does not divide 4005 (572 * 7 = 4004), so one piece holds
  // the end of the first frame and the start of the second. The last size hands over both frames
  // in one call.
  for (std::size_t piece : {std::size_t(1), std::size_t(7), whole.size() + delta.size()}) {
    Taken taken;
    EXPECT_TRUE(same(second, read_back(whole + delta, piece, taken))) << piece;
    EXPECT_TRUE(taken.screen_changed);
  }
}

TEST(ConsoleProtocol, NothingChangedSendsNothingAndTooManyChangesSendTheWholeScreen) {
  const Screen s = sample();
  EXPECT_TRUE(encode_changes(s, s).empty());
  Screen moved = s;
  screen_model::set_cursor(moved, 1, 1);
  EXPECT_EQ(header_size + 2, encode_changes(s, moved).size()) << "the cursor alone";
  // Every other cell changed: runs of one cost more than the whole screen.
  Screen checked = s;
  // The checkerboard changes 1000 cells. Runs of one take 3 + 2 bytes each, 5000 in all, against
  // 4000 for the cells of a whole screen; joining a row into one run of 79 still takes 161 bytes,
  // 4025 in all.
  for (int r = 0; r < 25; ++r)
    for (int c = r % 2; c < 80; c += 2)
      checked.cells[r][c] = {'x', 0x4F};
  const std::string f = encode_changes(s, checked);
  ASSERT_EQ(whole_screen, f[0]);
  Taken taken;
  EXPECT_TRUE(same(checked, read_back(f, f.size(), taken)));
}

TEST(ConsoleProtocol, BellsAndNoticesAreTaken) {
  Taken taken;
  // 300 does not fit the one count byte of a frame, so the bells need more than one frame and take
  // must add the counts up.
  read_back(encode_bells(300) + encode_notice("Another console took over this node."), 5, taken);
  EXPECT_EQ(300, taken.bells);
  EXPECT_EQ("Another console took over this node.", taken.notice);
  EXPECT_FALSE(taken.screen_changed);
  EXPECT_TRUE(encode_bells(0).empty());
}

TEST(ConsoleProtocol, FramesThatAreNotOursBreakTheLink) {
  const std::string whole = encode_whole(sample());
  std::string bad_cursor = whole;
  // Byte 3 is the first after the header, the cursor column; 79 is the last valid one.
  bad_cursor[3] = 80;
  std::string short_whole = whole.substr(0, whole.size() - 2);
  // The length is rewritten to 4000 (0x0FA0, low byte first) to match the cut payload. With the
  // old length the frame would merely be incomplete, and the reader would wait instead of refusing
  // it.
  short_whole[1] = static_cast<char>((whole_screen_payload - 2) & 0xFF);
  short_whole[2] = static_cast<char>((whole_screen_payload - 2) >> 8);
  // Explicit lengths keep the embedded zero bytes. In the run cases the bytes after the cursor are
  // row, column, count: column 0x4F is 79, so a count of 2 passes the edge, and row 0x19 is 25,
  // one past the last.
  const struct {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"unknown type", std::string("X\0\0", 3)},
      {"cursor off the screen", bad_cursor},
      {"whole screen too short", short_whole},
      {"run past column 80", std::string("D\x05\0\0\0\x00\x4F\x02", 8)},
      {"run on row 26", std::string("D\x05\0\0\0\x19\x00\x01", 8)},
      {"run without its cells", std::string("D\x07\0\0\0\x00\x00\x02"
                                            "a\x07",
                                            10)},
      {"bells of two bytes", std::string("B\x02\0\x01\x01", 5)},
  };
  for (const auto &c : cases) {
    Reader r;
    Screen s;
    Taken taken;
    EXPECT_FALSE(take(r, c.bytes, s, taken)) << c.what;
    EXPECT_TRUE(r.broken) << c.what;
    // A valid frame must not revive a broken link.
    EXPECT_FALSE(take(r, encode_whole(sample()), s, taken)) << c.what << ": still broken";
  }
}

} // namespace
