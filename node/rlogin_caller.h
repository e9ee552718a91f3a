// A caller sent over rlogin: the handshake read from the connection, the peer checked
// against the trusted addresses, the name cleaned and checked before it is believed.
#pragma once

#include "node/caller_name.h"
#include "node/rlogin_handshake.h"

#include <string>
#include <vector>

namespace rlogin_caller {

struct Settled {
  std::string refusal; // the caller's line when refused; "" when the caller may call
  std::string note;    // what the sysop's log says about a refusal
  caller_name::Name name;
  rlogin_handshake::Handshake handshake;
};

// The line for a peer that is not trusted.
inline constexpr const char *untrusted_line =
    "Not trusted: this door takes rlogin callers only from the hosts its sysop names.";

// Checks the peer of fd first (an untrusted one is refused before anything is read),
// then reads the handshake a byte at a time, so nothing of the line is taken (at most
// deadline_ms), and decides on the name.
Settled settle(int fd, const std::vector<std::string> &trusted, const std::string &board_sysop,
               int deadline_ms);

// The same decision on a handshake already read from the peer at address.
Settled decide(const std::string &address, const rlogin_handshake::Handshake &h,
               const std::vector<std::string> &trusted, const std::string &board_sysop);

} // namespace rlogin_caller
