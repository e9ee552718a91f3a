// The caller's line (port call_state::com_port_index): open, close, send, receive, carrier,
// DTR and the pause character over an endpoint; reports a caller's cancel, decides nothing.
#include "runtime/core/port.h"

#include "common/waits.h"
#include "runtime/core/call_state.h"
#include "runtime/core/line_rings.h"

namespace port {

std::uint8_t pause_char = 19;

namespace {

endpoint::Endpoint *line = nullptr;
line_rings::Rings rings;
bool cancel_requested = false;

bool line_in_use() {
  return !call_state::local_caller && line != nullptr;
}

// Takes in what has arrived. The BIOS driver polls one byte at a time, only while the
// receive ring is empty, and treats none specially; the direct driver takes in every
// byte that has arrived, as its interrupt would have, and judges each.
void take_in() {
  if (!line_in_use())
    return;
  std::uint8_t b;
  if (call_state::bios_driver) {
    if (rings.rx.count == 0 && line->read(&b, 1) == 1)
      line_rings::store(rings, b);
    return;
  }
  while (line->read(&b, 1) == 1)
    if (line_rings::receive(rings, b, pause_char) == line_rings::Received::cancel)
      cancel_requested = true;
}

// Hands the line whatever may leave now, in one write.
void send_queued() {
  const std::string out = line_rings::take_sendable(rings);
  if (!out.empty())
    line->write(out);
}

} // namespace

void attach_endpoint(endpoint::Endpoint *l) {
  line = l;
  line_rings::clear(rings);
  cancel_requested = false;
}

void com_open() {
  line_rings::clear(rings);
  cancel_requested = false;
}

void com_close() {
  call_state::bios_driver = true;
}

void com_send(std::string_view text) {
  pause_char = 19;
  if (!line_in_use())
    return;
  if (call_state::bios_driver) {
    line->write(text); // sending is synchronous
    return;
  }
  take_in(); // a pause, or the byte that resumes, may have come in meanwhile
  line_rings::queue(rings, text);
  send_queued();
}

void com_drain() {
  if (!line_in_use() || call_state::bios_driver)
    return;
  if (!carrier_present())
    rings.output_paused = false; // a caller who is gone cannot hold output
  send_queued();
}

void wait_tx_room() {
  if (!line_in_use() || call_state::bios_driver)
    return;
  take_in();
  send_queued();
}

bool com_char_ready() {
  take_in();
  return line_in_use() && rings.rx.count > 0;
}

std::uint8_t com_read_char() {
  std::uint8_t b;
  if (!com_char_ready() ||
      !line_rings::take_received(rings, call_state::strip_high_bit && !call_state::bios_driver, b))
    return line_rings::carrier_gone;
  return b;
}

bool carrier_present() {
  if (call_state::hangup_signalled())
    return false;
  return line == nullptr || line->has_carrier();
}

void raise_dtr() {}

void drop_dtr() {}

void cancel_output() {
  line_rings::cancel_output(rings);
}

bool take_cancel_request() {
  const bool was = cancel_requested;
  cancel_requested = false;
  return was;
}

int wait_fd() {
  return line_in_use() ? line->wait_fd() : -1;
}

void going_off_hook(std::string_view offhook_command) {
  if (call_state::local_caller)
    return;
  util::delay_ms(500);
  raise_dtr();
  util::delay_ms(1000);
  com_send("\r");
  com_drain();
  util::delay_ms(1000);
  com_send(offhook_command);
  com_send("\r");
  com_drain();
  util::delay_ms(2000);
  drop_dtr();
  util::delay_ms(500);
}

} // namespace port
