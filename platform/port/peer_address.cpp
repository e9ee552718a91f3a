// getpeername and inet_ntop/inet_pton: one textual form for IPv4, IPv6 and IPv4-mapped
// IPv6 addresses, so that a trust list compares with a plain string match.
#include "platform/port/peer_address.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace peer_address {

namespace {

std::string text_of_v4(const in_addr &a) {
  char out[INET_ADDRSTRLEN] = {};
  return ::inet_ntop(AF_INET, &a, out, sizeof out) ? std::string(out) : std::string();
}

std::string text_of_v6(const in6_addr &a) {
  if (IN6_IS_ADDR_V4MAPPED(&a)) {
    in_addr v4;
    std::memcpy(&v4, a.s6_addr + 12, sizeof v4);
    return text_of_v4(v4);
  }
  char out[INET6_ADDRSTRLEN] = {};
  return ::inet_ntop(AF_INET6, &a, out, sizeof out) ? std::string(out) : std::string();
}

} // namespace

std::string of(int fd) {
  sockaddr_storage at{};
  socklen_t length = sizeof at;
  if (::getpeername(fd, reinterpret_cast<sockaddr *>(&at), &length) != 0)
    return "";
  if (at.ss_family == AF_INET)
    return text_of_v4(reinterpret_cast<const sockaddr_in &>(at).sin_addr);
  if (at.ss_family == AF_INET6)
    return text_of_v6(reinterpret_cast<const sockaddr_in6 &>(at).sin6_addr);
  return "";
}

std::string canonical(const std::string &text) {
  in_addr v4;
  if (::inet_pton(AF_INET, text.c_str(), &v4) == 1)
    return text_of_v4(v4);
  in6_addr v6;
  if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1)
    return text_of_v6(v6);
  return "";
}

} // namespace peer_address
