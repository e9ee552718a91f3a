// The line's receive and transmit rings and the caller's flow control as a state machine:
// the pause character, the byte that resumes, Ctrl-K's cancel, the dropped 227, 7-bit input.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace line_rings {

inline constexpr std::size_t ring_size = 3000;
inline constexpr std::uint8_t ctrl_k = 11;
inline constexpr std::uint8_t carrier_gone = 227; // never data: the carrier-lost code

// A byte ring: bytes leave in the order they came; a byte that finds it full is lost.
struct Ring {
  std::array<std::uint8_t, ring_size> bytes{};
  std::size_t in = 0;
  std::size_t out = 0;
  std::size_t count = 0;
};

struct Rings {
  Ring rx;
  Ring tx;
  bool output_paused = false; // the caller sent the pause character
};

// What became of a received byte.
enum class Received {
  kept,    // in the receive ring for the door
  lost,    // the receive ring was full
  paused,  // it was the pause character: output holds
  resumed, // output was held: this byte resumes it and is not kept
  cancel,  // Ctrl-K: the transmit ring was emptied; the caller's cancel is to be applied
  dropped, // 227, which must never arrive as data
};

void clear(Rings &r); // both rings empty, output not paused

// A byte from the caller, judged the way the direct driver does it.
Received receive(Rings &r, std::uint8_t b, std::uint8_t pause_char);
// A byte stored with no byte treated specially (the BIOS driver's way).
Received store(Rings &r, std::uint8_t b);
// The next received byte, bit 7 cleared when strip; false when the ring is empty.
bool take_received(Rings &r, bool strip, std::uint8_t &b);

// Queues output; bytes that find the transmit ring full are lost.
void queue(Rings &r, std::string_view text);
// Takes every queued byte that may leave now: none while output is paused.
std::string take_sendable(Rings &r);
// The first contiguous part of the queued bytes that may leave now (none while output is
// paused), left in the ring: valid until the ring changes. All of them unless the ring
// wraps in between.
std::string_view sendable_span(const Rings &r);
// Removes the first n queued bytes (those the line took).
void consume(Rings &r, std::size_t n);
// Throws away the queued output.
void cancel_output(Rings &r);

} // namespace line_rings
