// The caller's line as the door's port sees it: an endpoint that reads, writes, names a
// descriptor to wait on, reports carrier and hangs up; and a fake endpoint for tests.
#include "platform/port/endpoint.h"

#include <algorithm>

namespace endpoint {

std::size_t FakeEndpoint::read(std::uint8_t *into, std::size_t max) {
  const std::size_t n = std::min(max, received.size());
  std::copy_n(received.begin(), n, into);
  received.erase(0, n);
  return n;
}

void FakeEndpoint::write(std::string_view bytes) {
  sent.append(bytes);
  pieces.emplace_back(bytes);
}

void FakeEndpoint::hang_up() {
  hung_up = true;
  carrier = false;
}

} // namespace endpoint
