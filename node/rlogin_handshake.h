// The rlogin handshake as a board sends a caller to a door server: a NUL, the client's
// user, the server user (the caller's name) and "terminal/speed", each ended by a NUL.
#pragma once

#include <string>
#include <string_view>

namespace rlogin_handshake {

struct Handshake {
  std::string client_user;
  std::string server_user; // the name the client logs in as (rlogin -l NAME)
  std::string terminal;    // "xterm", "ansi", "dumb"...
  std::string speed;       // digits, or empty
};

enum class State { incomplete, complete, malformed };

// The longest field taken: the protocol's own limits are far below it.
inline constexpr std::size_t longest_field = 256;

// Looks at the bytes received so far. complete exactly when their last byte ends the
// fourth field (h filled); malformed when the first byte is no NUL or a field grows
// past longest_field.
State parse(std::string_view bytes, Handshake &h);

// The bytes a client sends, for tests and peers of ours.
std::string encode(const Handshake &h);

} // namespace rlogin_handshake
