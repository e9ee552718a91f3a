// A frame is a type byte and a 16-bit little-endian length. Every position and count is
// checked before a cell is written, and a frame that is not ours breaks the reader for good;
// changes that would be as large as the whole screen go as the whole screen.
#include "platform/screen/console_protocol.h"

#include "platform/screen/screen_diff.h"

namespace console_protocol {

namespace {

using screen_model::columns;
using screen_model::rows;

// The length goes low byte first, so a 300-byte payload is announced as 0x2C 0x01. It has only 16
// bits: a payload above 65535 bytes would be announced too short, and the reader would take its
// tail for new frames.
std::string frame(char type, std::string_view payload) {
  std::string out;
  out.reserve(header_size + payload.size());
  out += type;
  out += static_cast<char>(payload.size() & 0xFF);
  out += static_cast<char>((payload.size() >> 8) & 0xFF);
  out += payload;
  return out;
}

void put_cell(std::string &out, const screen_model::Cell &c) {
  out += static_cast<char>(c.ch);
  out += static_cast<char>(c.attr);
}

// Going through an unsigned byte keeps values from 0x80 up from turning negative where char is
// signed, which the range checks and the length arithmetic rely on.
std::uint8_t byte(std::string_view s, std::size_t at) {
  return static_cast<std::uint8_t>(s[at]);
}

bool apply_whole(std::string_view p, screen_model::Screen &s) {
  // The exact size check covers every read in the loop below, and a refused payload leaves the
  // screen untouched.
  if (p.size() != whole_screen_payload || byte(p, 0) >= columns || byte(p, 1) >= rows)
    return false;
  std::size_t at = 2;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c, at += 2)
      s.cells[r][c] = {byte(p, at), byte(p, at + 1)};
  s.cursor_column = byte(p, 0);
  s.cursor_row = byte(p, 1);
  ++s.generation;
  return true;
}

// Runs are written as they are read, so a bad run returns false with the earlier ones already on
// the screen, but with the cursor and generation unchanged.
bool apply_changes(std::string_view p, screen_model::Screen &s) {
  if (p.size() < 2 || byte(p, 0) >= columns || byte(p, 1) >= rows)
    return false;
  std::size_t at = 2;
  while (at < p.size()) {
    if (p.size() - at < 3)
      return false;
    const int row = byte(p, at), column = byte(p, at + 1), count = byte(p, at + 2);
    at += 3;
    // The sum is made in int and cannot wrap. With 80 columns, a run at column 78 may hold 2
    // cells; 3 would give 81 and is refused.
    if (row >= rows || count == 0 || column + count > columns || p.size() - at < 2u * count)
      return false;
    for (int c = column; c < column + count; ++c, at += 2)
      s.cells[row][c] = {byte(p, at), byte(p, at + 1)};
  }
  s.cursor_column = byte(p, 0);
  s.cursor_row = byte(p, 1);
  ++s.generation;
  return true;
}

// One frame's payload applied; false when it is not a frame of ours.
bool apply(char type, std::string_view payload, screen_model::Screen &s, Taken &taken) {
  switch (type) {
  case whole_screen:
    taken.screen_changed = true;
    return apply_whole(payload, s);
  case changes:
    taken.screen_changed = true;
    return apply_changes(payload, s);
  case bells:
    if (payload.size() != 1)
      return false;
    // Bells add up over frames, while a later notice replaces the one before it.
    taken.bells += byte(payload, 0);
    return true;
  case notice:
    taken.notice.assign(payload);
    return true;
  default:
    return false;
  }
}

} // namespace

std::string encode_whole(const screen_model::Screen &now) {
  std::string p;
  p.reserve(whole_screen_payload);
  p += static_cast<char>(now.cursor_column);
  p += static_cast<char>(now.cursor_row);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      put_cell(p, now.cells[r][c]);
  return frame(whole_screen, p);
}

std::string encode_changes(const screen_model::Screen &before, const screen_model::Screen &now) {
  const screen_diff::Changes d = screen_diff::changes(&before, now);
  // No change gives an empty string, not an empty frame; a cursor move alone still sends its two
  // bytes.
  if (d.runs.empty() && !d.cursor_moved)
    return {};
  std::string p;
  p += static_cast<char>(d.cursor_column);
  p += static_cast<char>(d.cursor_row);
  for (const screen_diff::Run &run : d.runs) {
    p += static_cast<char>(run.row);
    p += static_cast<char>(run.column);
    p += static_cast<char>(run.length);
    for (int c = run.column; c < run.column + run.length; ++c)
      put_cell(p, now.cells[run.row][c]);
    // A lone changed cell costs 5 bytes here against 2 in the whole screen, so scattered changes
    // can outgrow it.
    if (p.size() >= whole_screen_payload)
      return encode_whole(now);
  }
  return frame(changes, p);
}

std::string encode_bells(int count) {
  std::string out;
  // One byte counts at most 255 bells: 600 become frames of 255, 255 and 90. Zero or less gives no
  // frame.
  for (; count > 0; count -= 255)
    out += frame(bells, std::string(1, static_cast<char>(count > 255 ? 255 : count)));
  return out;
}

std::string encode_notice(std::string_view text) {
  return frame(notice, text.substr(0, 0xFFFF));
}

bool take(Reader &r, std::string_view bytes, screen_model::Screen &screen, Taken &taken) {
  if (r.broken)
    return false;
  r.buffer.append(bytes);
  std::size_t at = 0;
  while (r.buffer.size() - at >= header_size) {
    const std::size_t length = byte(r.buffer, at + 1) | std::size_t(byte(r.buffer, at + 2)) << 8;
    // The rest of this frame has not arrived; its bytes stay in the buffer for the next call.
    if (r.buffer.size() - at - header_size < length)
      break;
    const std::string_view payload(r.buffer.data() + at + header_size, length);
    if (!apply(r.buffer[at], payload, screen, taken)) {
      r.broken = true;
      r.buffer.clear();
      return false;
    }
    at += header_size + length;
  }
  r.buffer.erase(0, at);
  return true;
}

} // namespace console_protocol
