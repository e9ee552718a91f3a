// Fuzz target: the console's frame reader on any bytes from the socket, in pieces the
// input chooses: the screen and what was taken do not depend on the split, a broken link
// stays broken, the cursor stays on the screen, and the screen read so far encodes to
// frames that read back to it.
#include "fuzz/fuzz_support.h"
#include "platform/screen/console_protocol.h"

namespace {

struct Read {
  screen_model::Screen screen;
  console_protocol::Taken taken;
  bool ok = true;
};

Read read_in_pieces(std::string_view bytes, std::size_t piece) {
  Read out;
  console_protocol::Reader r;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    const bool ok = console_protocol::take(r, bytes.substr(at, piece), out.screen, out.taken);
    fuzz_support::check(out.ok || !ok, "a broken link stays broken");
    out.ok = ok;
  }
  return out;
}

bool same_picture(const screen_model::Screen &a, const screen_model::Screen &b) {
  for (int r = 0; r < screen_model::rows; ++r)
    for (int c = 0; c < screen_model::columns; ++c)
      if (!(a.cells[r][c] == b.cells[r][c]))
        return false;
  return a.cursor_column == b.cursor_column && a.cursor_row == b.cursor_row;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0)
    return 0;
  const auto [piece, bytes] = fuzz_support::pieces(data, size, 16);
  const Read whole = read_in_pieces(bytes, bytes.size() + 1);
  const Read split = read_in_pieces(bytes, piece);
  fuzz_support::check(whole.ok == split.ok, "the same verdict in any pieces");
  if (!whole.ok)
    return 0; // a frame that failed may have changed part of the screen before it did
  fuzz_support::check(same_picture(whole.screen, split.screen) &&
                          whole.taken.bells == split.taken.bells &&
                          whole.taken.notice == split.taken.notice &&
                          whole.taken.screen_changed == split.taken.screen_changed,
                      "the same screen and takings in any pieces");
  const screen_model::Screen &s = whole.screen;
  fuzz_support::check(s.cursor_column >= 0 && s.cursor_column < screen_model::columns &&
                          s.cursor_row >= 0 && s.cursor_row < screen_model::rows,
                      "the cursor is on the screen");

  const screen_model::Screen blank;
  for (const std::string &frames :
       {console_protocol::encode_whole(s), console_protocol::encode_changes(blank, s)}) {
    const Read again = read_in_pieces(frames, frames.size() + 1);
    fuzz_support::check(again.ok && same_picture(again.screen, s), "encoded frames read back");
  }
  return 0;
}
