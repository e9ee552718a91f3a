// While output is paused any byte resumes it and is itself dropped; the pause character
// and Ctrl-K are never stored; a byte that finds the receive ring full is lost.
#include "runtime/core/line_rings.h"

#include <algorithm>
#include <cstring>

namespace line_rings {

namespace {

// Two fixed rings carry bytes between line and program, and one pause flag decides whether output
// may leave. Received bytes go through receive, which may act on them instead of storing them, or
// through store, which keeps them untouched. Output is queued, then either taken outright or
// copied by sendable and removed by consume once the line has accepted it. The count tells a full
// ring from an empty one, since in equals out in both.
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
  // Tested first, so while output is held even Ctrl-K, 227 or a second pause character merely
  // resumes it.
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

// The transmit ring is worked on in whole spans (a display queues a line at a time): at
// most two copies a call, the ring's end being where it wraps.
void queue(Rings &r, std::string_view text) {
  Ring &g = r.tx;
  std::size_t n = std::min(text.size(), ring_size - g.count); // the rest is lost
  const char *from = text.data();
  while (n > 0) {
    const std::size_t part = std::min(n, ring_size - g.in);
    std::memcpy(g.bytes.data() + g.in, from, part);
    g.in = (g.in + part) % ring_size;
    g.count += part;
    from += part;
    n -= part;
  }
}

std::string take_sendable(Rings &r) {
  std::string out;
  for (std::string_view span; !(span = sendable_span(r)).empty(); consume(r, span.size()))
    out.append(span);
  return out;
}

std::string_view sendable_span(const Rings &r) {
  if (r.output_paused)
    return {};
  const Ring &g = r.tx;
  return {reinterpret_cast<const char *>(g.bytes.data() + g.out),
          std::min(g.count, ring_size - g.out)};
}

void consume(Rings &r, std::size_t n) {
  Ring &g = r.tx;
  n = std::min(n, g.count);
  g.out = (g.out + n) % ring_size;
  g.count -= n;
  if (g.count == 0)
    g.in = g.out = 0; // an empty ring starts again at its front, so what comes is one span
}

void cancel_output(Rings &r) {
  empty(r.tx);
}

} // namespace line_rings
