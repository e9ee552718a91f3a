// The door's side of a telnet connection: commands taken out of what the caller sends,
// option negotiation answered once by a fixed table, the caller's Enter made one CR.
#pragma once

#include "platform/port/telnet_iac.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace telnet_session {

// One option's standing on this connection.
struct Option {
  bool ours = false;                                 // we perform it (we said WILL)
  bool theirs = false;                               // the caller performs it (we said DO)
  bool refused_ours = false, refused_theirs = false; // refused once: later asks go unanswered
  std::uint8_t answers = 0; // answers sent for it, capped so that no peer can make a loop
};

// Where the connection stands between pieces of input (a command or a CR may be split).
struct Session {
  telnet_iac::Decoder decoder;
  std::uint8_t verb = 0; // WILL, WONT, DO or DONT awaiting its option byte
  bool after_cr = false; // the last data byte was CR: a NUL or LF after it is dropped
  std::array<Option, 256> options{};
};

// The caller's data in what the line brought: IAC IAC gives 0xFF, CR NUL and CR LF give
// CR, every other command is taken out. Answers to negotiations go onto replies: binary
// and suppress-go-ahead are accepted both ways, echo is done by the door (WILL ECHO, and
// the caller's offer to echo refused), every other option is refused, once. A request
// for the state already in force is not answered.
std::string input(Session &s, std::string_view bytes, std::string &replies);

// What the door says first on a telnet line: it will echo and suppress go-ahead, so a
// client that was handed over without negotiating (a plain listener) types character by
// character and leaves the echo to the door. Both count as in force: a client that agrees
// (DO) gets no further answer; one that refuses (DONT) is answered WONT once.
std::string offer(Session &s);

// What the door sends, with every 0xFF doubled.
std::string output(std::string_view data);

} // namespace telnet_session
