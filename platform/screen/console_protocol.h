// The console socket's bytes: the frames the door sends to an attached console (whole
// screens, changed runs, bells, a last notice) and their reading back onto a screen.
#pragma once

#include "platform/screen/screen_model.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace console_protocol {

// Door to console: frames of one type byte, a 16-bit little-endian payload length, the
// payload. Cells are (code page 437 byte, attribute); columns and rows count from 0.
//   'S' whole screen: cursor column, cursor row, then the 2000 cells row by row.
//   'D' changes:      cursor column, cursor row, then runs of
//                     (row, first column, count, count cells).
//   'B' bells:        one byte, the number of BELs to sound.
//   'N' notice:       text for the sysop (the door closes the link after it).
// Console to door: nothing but PC keys, the bytes of the local key files: a character,
// or 0 followed by the scan code of an extended key. The door never takes a command.
constexpr char whole_screen = 'S';
constexpr char changes = 'D';
constexpr char bells = 'B';
constexpr char notice = 'N';
constexpr std::size_t header_size = 3;
constexpr std::size_t whole_screen_payload = 2 + 2 * screen_model::rows * screen_model::columns;

// The frame of the whole screen.
std::string encode_whole(const screen_model::Screen &now);
// The frame that turns a console showing `before` into one showing `now`: the changed
// runs, or the whole screen when that is shorter; empty when nothing changed.
std::string encode_changes(const screen_model::Screen &before, const screen_model::Screen &now);
std::string encode_bells(int count); // empty for 0; at most 255 a frame
std::string encode_notice(std::string_view text);

// Reading frames on the console's side; bytes may arrive in any pieces.
struct Reader {
  std::string buffer;
  bool broken = false; // a frame that is not one of ours: the link is useless
};
// What the frames taken so far asked for besides the screen's changes.
struct Taken {
  int bells = 0;
  std::string notice;
  bool screen_changed = false;
};
// Takes bytes and applies every complete frame to the screen. False once the link is
// broken (an unknown type, a length or run that does not fit).
bool take(Reader &r, std::string_view bytes, screen_model::Screen &screen, Taken &taken);

} // namespace console_protocol
