// The caller's line (port call_state::com_port_index): open, close, send, receive, carrier,
// DTR and the pause character over an endpoint; reports a caller's cancel, decides nothing.
#include "runtime/core/port.h"

#include "common/waits.h"
#include "platform/clock/clock.h"
#include "platform/port/endpoints.h"
#include "platform/process/signals.h"
#include "runtime/core/call_state.h"
#include "runtime/core/line_rings.h"

#include <memory>

namespace port {

std::uint8_t pause_char = 19;

namespace {

constexpr std::size_t send_limit = 2700; // above it a send first waits for room
constexpr std::size_t room_mark = 2400;  // the wait for room ends at or below it
constexpr int drain_stall_ms = 100;      // a drain with no byte leaving for this long ends
constexpr int slice_ms = 10;
using endpoint::write_idle_waits;
using endpoint::write_wait_ms;

std::unique_ptr<endpoint::Endpoint> opened; // the line com_open opened, if any
endpoint::Endpoint *line = nullptr;
line_rings::Rings rings;
bool cancel_requested = false;
int escape_length = 0; // characters of an escape sequence sent so far (BIOS driver)
void (*local_wipe)(std::string_view) = nullptr;

bool line_in_use() {
  return !call_state::local_caller && line != nullptr;
}

// Takes in what has arrived. The BIOS driver polls one byte at a time, only while the
// receive ring is empty, and treats none specially; the direct driver takes in every
// byte that has arrived, as its interrupt would have, and judges each (a byte that finds
// the ring full is lost, as at a UART's overrun). The endpoint reads the line in blocks
// either way, so neither costs a system call per byte.
void take_in() {
  if (!line_in_use())
    return;
  if (call_state::bios_driver) {
    std::uint8_t b;
    if (rings.rx.count == 0 && line->read(&b, 1) == 1)
      line_rings::store(rings, b);
    return;
  }
  std::uint8_t block[1024];
  for (std::size_t n; (n = line->read(block, sizeof block)) > 0;)
    for (std::size_t i = 0; i < n; ++i)
      if (line_rings::receive(rings, block[i], pause_char) == line_rings::Received::cancel)
        cancel_requested = true;
}

// A caller who is gone cannot hold output: what is queued is let go (and dropped).
void release_if_gone() {
  if (!carrier_present())
    rings.output_paused = false;
}

// The service routine that stands in for the interrupt: takes in the caller's bytes and
// hands the line as much of the queued output as it takes now.
void service() {
  take_in();
  line->flush();
  // The ring's bytes go in at most two spans (it may wrap between them).
  for (int part = 0; part < 2; ++part) {
    const std::string_view out = line_rings::sendable_span(rings);
    if (out.empty())
      return;
    std::size_t taken = line->write_some(out);
    if (call_state::hangup_signalled())
      taken = out.size(); // the call is over: nothing waits for this line any more
    line_rings::consume(rings, taken);
    if (taken < out.size())
      return;
  }
}

// One pass of a waiting loop: sleeps until the caller's next byte while output is held,
// else until the line takes bytes again; never longer than a time slice.
void wait_a_slice() {
  signals::run_handler_requests();
  if (rings.output_paused) {
    const int fd = line->wait_fd();
    pc_clock::clock().wait(slice_ms, &fd, fd >= 0 ? 1 : 0);
    return;
  }
  if (!line->wait_writable(slice_ms))
    util::give_time_slice();
}

// Puts every byte the endpoint holds on the line, waiting while the line takes them; a
// line that takes nothing for the whole stall, or a call that has ended, is given up.
void push_endpoint() {
  int idle = 0;
  while (!line->flush() && !call_state::hangup_signalled() && line->has_carrier()) {
    signals::run_handler_requests();
    if (line->wait_writable(write_wait_ms))
      idle = 0;
    else if (++idle >= write_idle_waits)
      return;
  }
}

// With a serial driver that shows escape sequences itself, each sequence sent is wiped
// from the local screen, one BS, space, BS for each of its characters.
void wipe_local_escapes(std::string_view text) {
  for (char c : text) {
    if (c == '\x1b')
      escape_length = 1;
    else if (escape_length > 0)
      ++escape_length;
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (escape_length > 0 && letter) {
      std::string wipe;
      for (int i = 0; i < escape_length; ++i)
        wipe += "\b \b";
      if (local_wipe)
        local_wipe(wipe);
      escape_length = 0;
    }
  }
}

} // namespace

void attach_endpoint(endpoint::Endpoint *l) {
  opened.reset();
  line = l;
  line_rings::clear(rings);
  cancel_requested = false;
  escape_length = 0;
}

void reset() {
  attach_endpoint(nullptr);
  pause_char = 19;
  local_wipe = nullptr;
}

std::string com_open() {
  line_rings::clear(rings);
  cancel_requested = false;
  escape_length = 0;
  if (call_state::local_caller || line != nullptr)
    return {};
  // Port index -1 (none given) and 0 are COM1.
  const int com = call_state::com_port_index < 1 ? 1 : call_state::com_port_index + 1;
  endpoints::Opened o = endpoints::open_com_port(com);
  if (!o.line)
    return o.error;
  opened = std::move(o.line);
  line = opened.get();
  raise_dtr();
  return {};
}

void com_close() {
  if (line != nullptr && !call_state::bios_driver)
    com_drain();
  if (line_in_use())
    push_endpoint();
  else if (line != nullptr)
    line->flush();
  call_state::bios_driver = true;
  if (opened) {
    line = nullptr;
    opened.reset(); // the line's settings are given back
  }
}

void com_send(std::string_view text) {
  pause_char = 19;
  if (!line_in_use())
    return;
  if (call_state::bios_driver) {
    line->write(text); // sending is synchronous
    if (!call_state::standard_interface)
      wipe_local_escapes(text);
    return;
  }
  if (rings.tx.count > send_limit)
    wait_tx_room();
  take_in(); // a pause, or the byte that resumes, may have come in meanwhile
  line_rings::queue(rings, text);
  service();
}

std::size_t send_room() {
  if (!line_in_use())
    return std::size_t(-1); // nothing is sent
  if (call_state::bios_driver)
    return line->send_room(); // its sends go straight to the endpoint
  service();
  if (rings.tx.count > 0 || rings.output_paused)
    return 0;
  return line->send_room();
}

void wait_send_room() {
  if (line_in_use() && call_state::bios_driver)
    line->wait_room(endpoint::write_wait_ms);
}

void com_send_whole(std::string_view text) {
  if (!line_in_use() || call_state::bios_driver) {
    com_send(text); // its sends go straight to the endpoint
    return;
  }
  pause_char = 19;
  take_in(); // a pause, or the byte that resumes, may have come in meanwhile
  if (rings.tx.count > 0 || rings.output_paused || line->send_room() < text.size()) {
    com_send(text);
    return;
  }
  line->write(text);
}

void com_drain() {
  if (!line_in_use())
    return;
  if (call_state::bios_driver) {
    push_endpoint();
    return;
  }
  std::size_t left = rings.tx.count;
  if (left == 0 && line->flush())
    return;
  // The stall is timed on the monotonic clock: the time of day may jump or wrap.
  std::int64_t since = pc_clock::clock().monotonic_ms();
  for (;;) {
    release_if_gone();
    service();
    if (rings.tx.count == 0 && line->flush())
      return;
    const std::int64_t now = pc_clock::clock().monotonic_ms();
    if (rings.tx.count < left) {
      left = rings.tx.count; // progress starts the wait again
      since = now;
    }
    if (now > since + drain_stall_ms)
      return;
    wait_a_slice();
  }
}

void flush_output() {
  if (!line_in_use())
    return;
  if (!call_state::bios_driver)
    service();
  push_endpoint();
}

void wait_tx_room() {
  if (!line_in_use() || call_state::bios_driver)
    return;
  service();
  while (rings.tx.count > room_mark) {
    release_if_gone();
    wait_a_slice();
    service();
  }
}

bool com_char_ready() {
  if (line_in_use() && !call_state::bios_driver)
    service();
  else
    take_in();
  return line_in_use() && rings.rx.count > 0;
}

bool input_waiting() {
  return line_in_use() && (rings.rx.count > 0 || line->buffered() > 0);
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

void raise_dtr() {
  if (!call_state::local_caller && line != nullptr)
    line->raise_dtr();
}

void drop_dtr() {
  if (!call_state::local_caller && line != nullptr)
    line->hang_up();
}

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

bool line_on_standard_files() {
  return line != nullptr && line->wait_fd() == 0;
}

bool line_handover(int &fd, endpoint::LineKind &kind) {
  if (!line_in_use())
    return false;
  if (!call_state::bios_driver)
    com_drain();
  // What the endpoint still holds goes out before the program writes its own bytes.
  push_endpoint();
  fd = line->hand_over();
  kind = line->kind();
  return fd >= 0;
}

void set_local_wipe_sink(void (*sink)(std::string_view)) {
  local_wipe = sink;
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
