// While output is paused any byte resumes it and is itself dropped; the pause character
// and Ctrl-K are never stored; a byte that finds the receive ring full is lost.
#include "runtime/core/line_rings.h"

namespace line_rings {

namespace {

bool put(Ring &g, std::uint8_t b) {
  if (g.count >= ring_size)
    return false;
  g.bytes[g.in] = b;
  g.in = (g.in + 1) % ring_size;
  ++g.count;
  return true;
}

bool take(Ring &g, std::uint8_t &b) {
  if (g.count == 0)
    return false;
  b = g.bytes[g.out];
  g.out = (g.out + 1) % ring_size;
  --g.count;
  return true;
}

void empty(Ring &g) {
  g.in = g.out = g.count = 0;
}

} // namespace

void clear(Rings &r) {
  empty(r.rx);
  empty(r.tx);
  r.output_paused = false;
}

Received receive(Rings &r, std::uint8_t b, std::uint8_t pause_char) {
  if (r.output_paused) {
    r.output_paused = false;
    return Received::resumed;
  }
  if (b == pause_char) {
    r.output_paused = true;
    return Received::paused;
  }
  if (b == ctrl_k) {
    cancel_output(r);
    return Received::cancel;
  }
  if (b == carrier_gone)
    return Received::dropped;
  return store(r, b);
}

Received store(Rings &r, std::uint8_t b) {
  return put(r.rx, b) ? Received::kept : Received::lost;
}

bool take_received(Rings &r, bool strip, std::uint8_t &b) {
  if (!take(r.rx, b))
    return false;
  if (strip)
    b &= 0x7F;
  return true;
}

void queue(Rings &r, std::string_view text) {
  for (char c : text)
    put(r.tx, std::uint8_t(c));
}

std::string take_sendable(Rings &r) {
  std::string out;
  std::uint8_t b;
  while (!r.output_paused && take(r.tx, b))
    out += char(b);
  return out;
}

std::string sendable(const Rings &r) {
  std::string out;
  if (r.output_paused)
    return out;
  out.reserve(r.tx.count);
  for (std::size_t i = 0; i < r.tx.count; ++i)
    out += char(r.tx.bytes[(r.tx.out + i) % ring_size]);
  return out;
}

void consume(Rings &r, std::size_t n) {
  std::uint8_t b;
  while (n-- > 0 && take(r.tx, b)) {
  }
}

void cancel_output(Rings &r) {
  empty(r.tx);
}

} // namespace line_rings
