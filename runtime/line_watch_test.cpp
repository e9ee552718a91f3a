// Tests of what the door makes of the line's states under the direct driver: a pause and
// the byte that resumes, Ctrl-K's cancel applied to the display and the line input, 227.
#include "runtime/line_watch.h"

#include "runtime/core/call_state.h"
#include "runtime/core/port.h"
#include "runtime/display.h"
#include "runtime/fake_call_for_tests.h"
#include "runtime/input.h"

namespace {

class DirectLine : public FakeCall {
protected:
  void SetUp() override {
    FakeCall::SetUp();
    call_state::bios_driver = false;
  }
};

TEST_F(DirectLine, PauseHoldsOutputUntilTheNextByteWhichNeverArrives) {
  line.received = "\x13";
  display::display_text("one");
  EXPECT_EQ(line.sent, "");
  line.received = "q";
  display::display_text("two");
  EXPECT_EQ(line.sent, "onetwo");
  EXPECT_FALSE(port::com_char_ready());
}

TEST_F(DirectLine, CtrlKStopsTheDisplayAndEndsTheNextLineInput) {
  display::display_text("shown");
  line.received = "\x0bz";
  // Taken in while the door waits for a key: the stuffed CR comes first, then the key
  // typed after the Ctrl-K.
  EXPECT_EQ('\r', input::get_key());
  EXPECT_EQ(display::line_count, display::lines_cancelled);
  EXPECT_EQ('z', input::get_key());
  EXPECT_EQ(line.sent, "shown");
}

TEST_F(DirectLine, ByteOf227NeverArrivesAndASevenBitCallerLosesBitSeven) {
  call_state::strip_high_bit = true;
  line.received = "\xe3\xc1";
  EXPECT_EQ('A', input::get_key());
  EXPECT_FALSE(port::com_char_ready());
}

TEST_F(FakeCall, BiosDriverPassesEveryByteThrough) {
  call_state::strip_high_bit = true;
  line.received = "\x0b\xc1";
  ASSERT_TRUE(port::com_char_ready());
  EXPECT_EQ(11, port::com_read_char());
  EXPECT_EQ(0xC1, port::com_read_char());
  input::apply_line_cancel();
  EXPECT_EQ(display::line_count, 0);
}

} // namespace
