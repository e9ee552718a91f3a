// The caller's line as the door's port sees it: an endpoint that reads, writes, names a
// descriptor to wait on, reports carrier and hangs up; and a fake endpoint for tests.
#include "platform/port/endpoint.h"

#include <algorithm>

namespace endpoint {

const char *kind_name(LineKind kind) {
  return line_kinds::row(kind).name;
}

std::size_t FakeEndpoint::read(std::uint8_t *into, std::size_t max) {
  const std::size_t n = std::min(max, received.size());
  std::copy_n(received.begin(), n, into);
  received.erase(0, n);
  return n;
}

void FakeEndpoint::deliver(std::string_view bytes) {
  sent.append(bytes);
  pieces.emplace_back(bytes);
}

void FakeEndpoint::write(std::string_view bytes) {
  if (holds)
    held.append(bytes);
  else
    deliver(bytes);
}

bool FakeEndpoint::flush() {
  if (!held.empty())
    deliver(held);
  held.clear();
  return true;
}

std::size_t FakeEndpoint::write_some(std::string_view bytes) {
  if (!carrier)
    return bytes.size();
  const std::size_t n = std::min(room, bytes.size());
  if (n > 0)
    write(bytes.substr(0, n));
  if (room != std::size_t(-1))
    room -= n;
  return n;
}

void FakeEndpoint::hang_up() {
  hung_up = true;
  carrier = false;
}

} // namespace endpoint
