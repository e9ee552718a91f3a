// The rlogin handshake read a byte at a time, and the decision on a caller sent over it:
// the peer's address first, then the name it gives.
#include "node/rlogin_caller.h"
#include "node/rlogin_handshake.h"

#include <gtest/gtest.h>

namespace {

using rlogin_handshake::Handshake;
using rlogin_handshake::State;

TEST(RloginHandshake, CompleteExactlyAtTheFourthNul) {
  const std::string bytes = rlogin_handshake::encode({"bbs", "Jane Doe", "xterm", "38400"});
  ASSERT_EQ(std::string("\0bbs\0Jane Doe\0xterm/38400\0", 26), bytes);
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    Handshake h;
    EXPECT_EQ(State::incomplete, rlogin_handshake::parse(bytes.substr(0, n), h)) << n;
  }
  Handshake h;
  ASSERT_EQ(State::complete, rlogin_handshake::parse(bytes, h));
  EXPECT_EQ("bbs", h.client_user);
  EXPECT_EQ("Jane Doe", h.server_user);
  EXPECT_EQ("xterm", h.terminal);
  EXPECT_EQ("38400", h.speed);

  Handshake bare;
  ASSERT_EQ(State::complete, rlogin_handshake::parse(std::string("\0a\0b\0ansi\0", 10), bare));
  EXPECT_EQ("ansi", bare.terminal);
  EXPECT_EQ("", bare.speed);
}

TEST(RloginHandshake, MalformedBytes) {
  const std::string too_long(rlogin_handshake::longest_field + 1, 'x');
  const std::string cases[] = {
      "GET / HTTP/1.0\r\n", std::string("\0", 1) + too_long,
      std::string("\0a\0b\0t\0k", 8), // a byte after the end: none may come before our answer
  };
  for (const std::string &c : cases) {
    Handshake h;
    EXPECT_EQ(State::malformed, rlogin_handshake::parse(c, h));
  }
}

TEST(RloginCaller, TheNameIsBelievedOnlyFromATrustedPeer) {
  const std::vector<std::string> trusted = {"127.0.0.1", "::1"};
  struct Case {
    const char *address;
    const char *name;
    const char *refusal; // "" when the caller may call
    const char *as;
  };
  const Case cases[] = {
      {"127.0.0.1", " Jane\tDoe ", "", "JaneDoe"},
      {"::1", "JOHN", "", "JOHN"},
      {"10.1.2.3", "JOHN", rlogin_caller::untrusted_line, ""},
      {"", "JOHN", rlogin_caller::untrusted_line, ""}, // a pipe or a local socket
      {"127.0.0.1", "sysop", "That name may not call this door.", ""},
      {"127.0.0.1", "Captain Nemo", "That name may not call this door.", ""},
      {"127.0.0.1", "\x01\x02", "That name may not call this door.", ""},
  };
  for (const Case &c : cases) {
    const rlogin_caller::Settled s =
        rlogin_caller::decide(c.address, {"bbs", c.name, "ansi", ""}, trusted, "CAPTAIN NEMO");
    EXPECT_EQ(c.refusal, s.refusal) << c.address << " " << c.name;
    if (s.refusal.empty())
      EXPECT_EQ(c.as, s.name.str());
    else
      EXPECT_FALSE(s.note.empty());
  }
}

} // namespace
