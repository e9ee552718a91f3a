// The caller's line (port call_state::com_port_index): open, close, send, receive, carrier,
// DTR and the pause character over an endpoint; reports a caller's cancel, decides nothing.
#pragma once

#include "platform/port/endpoint.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace port {

// The caller's pause character: 19 while sending, 255 while get_key waits for input.
extern std::uint8_t pause_char;

// Empties the rings and, for a remote caller with no line attached, opens the line COM
// port n names (VELMORAN_COMn). Gives why the line could not be opened, or "" when it was.
std::string com_open();
void com_close(); // also leaves bios_driver set, so later calls touch no port
void com_send(std::string_view text);
// How many bytes com_send_whole takes now without waiting: none while anything is
// queued or output is paused; no limit with no line in use.
std::size_t send_room();
// With the BIOS driver, whose sends wait for the line anyway: waits (up to a second) until
// send_room has room again. Nothing otherwise.
void wait_send_room();
// Sends text that send_room() said the line takes now: straight to the line, as
// com_send's queue would have handed it on (with no room it is com_send).
void com_send_whole(std::string_view text);
// Sends what is queued; gives up once 100 ms pass with no byte leaving.
void com_drain();
void wait_tx_room(); // while more than 2400 bytes are queued: takes bytes in, sends
// Puts on the line everything sent so far that the line has not yet taken (the endpoint
// gathers writes): called before every wait, so the caller sees what he waits on.
void flush_output();
bool com_char_ready();
std::uint8_t com_read_char(); // 227 when no byte is there (the carrier is gone)
// True when bytes the caller sent are already at hand (in the receive ring or read from
// the line): the next key needs no wait. Asks nothing of the line.
bool input_waiting();
bool carrier_present(); // false also once a disconnect signal has arrived
void raise_dtr();
void drop_dtr(); // hangs the line up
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

// True when the caller's line is the door's own standard input and output.
bool line_on_standard_files();
// For an outside program that takes over the line: everything queued is put on the line
// first; then the descriptor to hand over and what it carries. False when the line has
// no descriptor to hand (no line, a local caller, a line already gone).
bool line_handover(int &fd, endpoint::LineKind &kind);

// Where the BIOS driver's wipes of escape sequences a non-standard driver showed
// locally go (BS, space, BS for every character of the sequence).
void set_local_wipe_sink(void (*sink)(std::string_view));

// Everything as at program start: no line, empty rings, the pause character 19, no sink.
void reset();

// Attaches a line of the caller's (tests); com_open then opens none. nullptr detaches.
void attach_endpoint(endpoint::Endpoint *line);

} // namespace port
