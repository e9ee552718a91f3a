// Tests of the line's rings and flow control, without any descriptor: the pause character
// and the byte that resumes, Ctrl-K's cancel, the dropped 227, full rings, 7-bit input.
#include "runtime/core/line_rings.h"

#include <gtest/gtest.h>

namespace {

using namespace line_rings;

// Drives the ring functions directly with chosen bytes and checks both the verdict returned and
// what is left to read or send. Each test builds its own rings, so none depends on another.
constexpr std::uint8_t ctrl_s = 19;

std::string received(Rings &r, bool strip = false) {
  std::string out;
  std::uint8_t b;
  while (take_received(r, strip, b))
    out += char(b);
  return out;
}

TEST(LineRings, PauseHoldsOutputAndTheNextByteResumesWithoutArriving) {
  // Ctrl-Q has no special role: an ordinary letter resumes output just as well, and neither
  // reaches the receive ring.
  for (std::uint8_t resume : {std::uint8_t(17), std::uint8_t('x')}) {
    Rings r;
    EXPECT_EQ(Received::paused, receive(r, ctrl_s, ctrl_s));
    queue(r, "held");
    EXPECT_EQ("", take_sendable(r));
    EXPECT_EQ(Received::resumed, receive(r, resume, ctrl_s));
    EXPECT_EQ("held", take_sendable(r));
    EXPECT_EQ("", received(r)) << int(resume);
  }
}

TEST(LineRings, WhileWaitingForAKeyCtrlSIsDataAnd255Pauses) {
  Rings r;
  EXPECT_EQ(Received::kept, receive(r, ctrl_s, 255));
  EXPECT_EQ(Received::paused, receive(r, 255, 255));
  // The 'a' is spent on resuming, so only Ctrl-S and 'b' are read back below.
  EXPECT_EQ(Received::resumed, receive(r, 'a', 255));
  EXPECT_EQ(Received::kept, receive(r, 'b', 255));
  // The literal is split because the hex escape would otherwise take in the b as another digit.
  EXPECT_EQ("\x13"
            "b",
            received(r));
}

TEST(LineRings, CtrlKEmptiesTheTransmitRingAndAsksForACancel) {
  Rings r;
  queue(r, "a long display");
  EXPECT_EQ(Received::cancel, receive(r, ctrl_k, ctrl_s));
  EXPECT_EQ("", take_sendable(r));
  EXPECT_EQ("", received(r));
  // Output queued after the cancel still leaves, as a cancel does not pause.
  queue(r, "after");
  EXPECT_EQ("after", take_sendable(r));
}

TEST(LineRings, ByteOf227IsDroppedByTheDirectDriverOnly) {
  Rings r;
  EXPECT_EQ(Received::dropped, receive(r, carrier_gone, ctrl_s));
  EXPECT_EQ("", received(r));
  EXPECT_EQ(Received::kept, store(r, carrier_gone));
  EXPECT_EQ("\xe3", received(r));
}

TEST(LineRings, FullRingsLoseFurtherBytesAndKeepTheirOrder) {
  Rings r;
  for (std::size_t i = 0; i < ring_size; ++i)
    ASSERT_EQ(Received::kept, receive(r, std::uint8_t('a' + i % 26), ctrl_s));
  EXPECT_EQ(Received::lost, receive(r, 'z', ctrl_s));
  const std::string in = received(r);
  ASSERT_EQ(ring_size, in.size());
  EXPECT_EQ("abc", in.substr(0, 3));
  // The positions wrap: a second fill after the first has left comes out in order.
  receive(r, '1', ctrl_s);
  receive(r, '2', ctrl_s);
  EXPECT_EQ("12", received(r));

  queue(r, std::string(ring_size + 5, 'o'));
  EXPECT_EQ(ring_size, take_sendable(r).size());

  // Output the line took only part of: what is queued next wraps at the ring's end, is
  // handed on in two spans and leaves in order; the room is what the ring has left.
  std::string first, second;
  for (std::size_t i = 0; i < 2000; ++i) {
    first += char('a' + i % 26);
    second += char('0' + i % 10);
  }
  queue(r, first);
  consume(r, 1500);
  const std::string third(1000, 'x'); // half of it finds the ring full
  queue(r, second + third);
  EXPECT_EQ(ring_size - 1500, sendable_span(r).size());
  EXPECT_EQ(first.substr(1500) + second + third.substr(0, 500), take_sendable(r));
}

TEST(LineRings, SevenBitCallerLosesBitSeven) {
  Rings r;
  store(r, 0xC1);
  store(r, 0xC1);
  std::uint8_t b;
  ASSERT_TRUE(take_received(r, true, b));
  // 0xC1 with bit 7 cleared is 0x41; the ring itself holds the full byte, as the second read
  // shows.
  EXPECT_EQ(0x41, b);
  ASSERT_TRUE(take_received(r, false, b));
  EXPECT_EQ(0xC1, b);
}

TEST(LineRings, ClearEmptiesBothRingsAndResumes) {
  Rings r;
  receive(r, 'a', ctrl_s);
  // The pause must come after the 'a'; the other way round, 'a' would resume output and the
  // receive ring would already be empty before clear.
  receive(r, ctrl_s, ctrl_s);
  queue(r, "x");
  clear(r);
  EXPECT_FALSE(r.output_paused);
  EXPECT_EQ("", received(r));
  EXPECT_EQ("", take_sendable(r));
}

} // namespace
