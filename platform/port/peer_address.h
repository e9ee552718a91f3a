// Who is at the other end of an inherited socket: the peer's internet address as text,
// and addresses written as text brought to that same form so that they compare.
#pragma once

#include <string>

namespace peer_address {

// The peer's address ("127.0.0.1", "::1"; an IPv4 peer on an IPv6 socket as plain IPv4),
// or "" when fd is no connected internet socket (a pipe, a terminal, a local socket).
std::string of(int fd);

// The address in the form of() gives it, or "" when the text is no IPv4 or IPv6 address.
std::string canonical(const std::string &text);

} // namespace peer_address
