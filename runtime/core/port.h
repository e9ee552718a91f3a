// The caller's line (port call_state::com_port_index): open, close, send, receive, carrier,
// DTR and the pause character over an endpoint; reports a caller's cancel, decides nothing.
#pragma once

#include "platform/port/endpoint.h"

#include <cstdint>
#include <string_view>

namespace port {

// The caller's pause character: 19 while sending, 255 while get_key waits for input.
extern std::uint8_t pause_char;

void com_open();
void com_close(); // also leaves bios_driver set, so later calls touch no port
void com_send(std::string_view text);
void com_drain();    // sends what is queued and may leave
void wait_tx_room(); // takes in the caller's bytes, which may resume held output
bool com_char_ready();
std::uint8_t com_read_char(); // 227 when no byte is there (the carrier is gone)
bool carrier_present();       // false also once a disconnect signal has arrived
void raise_dtr();
void drop_dtr();
// Throws away the output still queued (the line's part of a cancel).
void cancel_output();
// True once after the caller's Ctrl-K has emptied the queued output: the caller of the
// port applies the rest of the cancel.
bool take_cancel_request();
// Descriptor a wait may poll for the caller's bytes, or -1 when there is none.
int wait_fd();
// The line side of taking the modem off hook after a lost call: DTR up, CR, the modem
// command, CR, DTR down, with the pauses between.
void going_off_hook(std::string_view offhook_command);

// The line a remote caller's bytes go over. Until the line drivers exist, only tests
// attach one; without one, output is dropped, nothing arrives and the carrier holds.
void attach_endpoint(endpoint::Endpoint *line); // nullptr detaches

} // namespace port
