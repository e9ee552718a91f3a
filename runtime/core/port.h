// The caller's serial line (port startup::com_port_index): open, close, send, receive,
// carrier, DTR, Ctrl-K cancel and the pause character; a local caller touches no line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace port {

// The caller's pause character: 19 while sending, 255 while get_key waits for input.
extern std::uint8_t pause_char;

void com_open();
void com_close(); // also leaves bios_driver set, so later calls touch no port
void com_send(std::string_view text);
void com_drain();    // waits until everything sent has left
void wait_tx_room(); // waits while more than 2400 bytes are queued
bool com_char_ready();
std::uint8_t com_read_char(); // 227 when the carrier is gone
bool carrier_present();
void raise_dtr();
void drop_dtr();
// Ctrl-K: throws away queued output, line_count 2000, type_ahead one CR.
void cancel_output();
// Waits 2 s when the carrier is missing; still missing: "Carrier Lost ..." and call_lost.
void check_carrier();
// Descriptor a wait may poll for the caller's bytes, or -1 when there is none.
int wait_fd();
// The modem sequence that takes the line off hook after a lost call.
void going_off_hook();

// Until the serial driver exists, a remote caller's bytes go to a line that tests
// install; without one, output is dropped, nothing arrives and the carrier holds.
struct FakeLine {
  std::string sent;                // every byte handed to the line, in order
  std::vector<std::string> pieces; // the same bytes, one entry per com_send
  std::string received;            // bytes the caller will type, taken from the front
  bool carrier = true;
};
void attach_fake_line(FakeLine *line); // nullptr detaches

} // namespace port
