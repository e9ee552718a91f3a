// The caller's serial line (port startup::com_port_index): open, close, send, receive,
// carrier, DTR, Ctrl-K cancel and the pause character; a local caller touches no line.
#include "runtime/port.h"

#include "common/util.h"
#include "platform/screen/local_screen.h"
#include "runtime/display.h"
#include "runtime/input.h"
#include "runtime/pcboard_files.h"
#include "runtime/startup.h"

namespace port {

std::uint8_t pause_char = 19;

namespace {

constexpr std::uint8_t carrier_gone = 227;

// Borrowed, not owned: the attached object must outlive its use here, and attaching null detaches
// it.
FakeLine *line = nullptr;
bool checking_carrier = false; // keeps a nested check_carrier from running

bool line_in_use() {
  return !startup::local_caller && line != nullptr;
}

} // namespace

void attach_fake_line(FakeLine *l) {
  line = l;
}

void com_open() {}

void com_close() {
  startup::bios_driver = true;
}

// Restores the pause character even when nothing is sent, as for a local caller. Carrier is not
// tested, so text still goes out after the call is lost.
void com_send(std::string_view text) {
  pause_char = 19;
  if (!line_in_use())
    return;
  line->sent.append(text);
  // Keeps the bounds between calls, which sent runs together.
  line->pieces.emplace_back(text);
}

void com_drain() {}

void wait_tx_room() {}

bool com_char_ready() {
  return line_in_use() && !line->received.empty();
}

// With nothing waiting the result is 227, the same as a received byte 227, so ask com_char_ready
// first.
std::uint8_t com_read_char() {
  if (!com_char_ready())
    return carrier_gone;
  const std::uint8_t k = std::uint8_t(line->received[0]);
  line->received.erase(0, 1);
  return k;
}

// A signalled hang-up overrides the line's state; with no line attached, carrier counts as
// present.
bool carrier_present() {
  if (startup::hangup_signalled())
    return false;
  return line == nullptr || line->carrier;
}

void raise_dtr() {}

void drop_dtr() {}

void cancel_output() {
  display::line_count = display::lines_cancelled;
  input::stuff_return();
}

int wait_fd() {
  return -1;
}

void check_carrier() {
  if (checking_carrier)
    return;
  if (startup::local_caller || startup::call_lost || startup::carrier_watch_off ||
      carrier_present())
    return;
  checking_carrier = true;
  // Carrier that returns within these two seconds keeps the call alive.
  util::delay_ms(2000);
  if (!carrier_present()) {
    if (startup::entry_code == '-' || startup::entry_code == 'N') {
      display::new_line();
      pcboard_files::log_line("Carrier Lost ...", true);
    }
    // Set for every entry code, logged or not; later checks then return early, so the loss is
    // logged once.
    startup::call_lost = true;
  }
  checking_carrier = false;
}

// Blocks for 5000 ms of delays in all (500 + 1000 + 1000 + 2000 + 500).
void going_off_hook() {
  if (startup::local_caller)
    return;
  display::new_line();
  local_screen::dos_console_write("Going Off-Hook ...");
  display::new_line();
  util::delay_ms(500);
  raise_dtr();
  util::delay_ms(1000);
  com_send("\r");
  com_drain();
  util::delay_ms(1000);
  com_send(pcboard_files::pcb_dat.offhook_command);
  com_send("\r");
  com_drain();
  util::delay_ms(2000);
  drop_dtr();
  util::delay_ms(500);
}

} // namespace port
