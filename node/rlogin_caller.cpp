// A peer's address is trusted only when it is one of the sysop's list exactly; a
// connection that is no internet socket (a pipe, a local socket) has no address and is
// never trusted. Only then is the server user taken as the caller's name.
#include "node/rlogin_caller.h"

#include "platform/clock/clock.h"
#include "platform/port/line_io.h"
#include "platform/port/peer_address.h"

#include <algorithm>

namespace rlogin_caller {

namespace {

enum class Read { complete, malformed, timed_out };

Read read_handshake(int fd, int deadline_ms, rlogin_handshake::Handshake &h) {
  pc_clock::Clock &clock = pc_clock::clock();
  const std::int64_t end = clock.monotonic_ms() + deadline_ms;
  std::string bytes;
  for (;;) {
    const std::int64_t left = end - clock.monotonic_ms();
    if (left <= 0)
      return Read::timed_out;
    line_io::Watch w{.fd = fd, .read = true};
    const line_io::Waited waited = line_io::wait(&w, 1, int(left));
    if (waited == line_io::Waited::failed)
      return Read::malformed;
    if (waited != line_io::Waited::ready)
      continue; // a signal or the time: the loop's test decides
    std::string one;
    const line_io::Io io = line_io::read_some(fd, one, 1);
    if (io == line_io::Io::closed)
      return Read::malformed;
    if (io != line_io::Io::moved)
      continue;
    bytes += one;
    switch (rlogin_handshake::parse(bytes, h)) {
    case rlogin_handshake::State::complete:
      return Read::complete;
    case rlogin_handshake::State::malformed:
      return Read::malformed;
    case rlogin_handshake::State::incomplete:
      break;
    }
  }
}

bool trusted_address(const std::string &address, const std::vector<std::string> &trusted) {
  return !address.empty() && std::find(trusted.begin(), trusted.end(), address) != trusted.end();
}

} // namespace

Settled decide(const std::string &address, const rlogin_handshake::Handshake &h,
               const std::vector<std::string> &trusted, const std::string &board_sysop) {
  Settled s;
  s.handshake = h;
  if (!trusted_address(address, trusted)) {
    s.refusal = untrusted_line;
    s.note = "rlogin peer " + (address.empty() ? std::string("without an address") : address) +
             " is not trusted";
    return s;
  }
  s.name = caller_name::cleaned(h.server_user);
  const std::string wrong = caller_name::refusal(s.name.view(), board_sysop);
  if (!wrong.empty()) {
    s.refusal = "That name may not call this door.";
    s.note = "rlogin name from " + address + " refused: " + wrong;
  }
  return s;
}

Settled settle(int fd, const std::vector<std::string> &trusted, const std::string &board_sysop,
               int deadline_ms) {
  // An untrusted peer is answered at once: nothing it sends is looked at.
  const std::string address = peer_address::of(fd);
  if (!trusted_address(address, trusted))
    return decide(address, {}, trusted, board_sysop);
  rlogin_handshake::Handshake h;
  const Read read = read_handshake(fd, deadline_ms, h);
  if (read != Read::complete) {
    Settled s;
    s.refusal = "This is an rlogin door: the login was not understood.";
    s.note = read == Read::timed_out ? "no rlogin handshake in time" : "no rlogin handshake";
    return s;
  }
  return decide(address, h, trusted, board_sysop);
}

} // namespace rlogin_caller
