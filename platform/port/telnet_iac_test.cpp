// Tests of the telnet IAC handling on transfers: doubling out, undoubling and dropping
// commands in, also when a command arrives split over reads.
#include "platform/port/telnet_iac.h"

#include <gtest/gtest.h>

namespace {

TEST(TelnetIac, EscapeDoublesEveryFF) {
  EXPECT_EQ(telnet_iac::escape(std::string("a\xff\xff"
                                           "b",
                                           4)),
            std::string("a\xff\xff\xff\xff"
                        "b",
                        6));
  EXPECT_EQ(telnet_iac::escape("plain"), "plain");
}

TEST(TelnetIac, DecodeKeepsDataAndDropsCommands) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {std::string("\xff\xff", 2), std::string("\xff", 1)},
      {"a\xff\xfb\x01"
       "b",
       "ab"}, // IAC WILL ECHO
      {std::string("a\xff\xfd\x00"
                   "b",
                   5),
       "ab"}, // IAC DO BINARY (option 0)
      {"a\xff\xfa\x18\x01\xff\xff\xff\xf0"
       "b",
       "ab"}, // IAC SB ... (an escaped FF) IAC SE
      {"a\xff\xf1"
       "b",
       "ab"},                                                           // IAC NOP
      {std::string("\x00\x18\x13", 3), std::string("\x00\x18\x13", 3)}, // other bytes pass
  };
  for (const Case &c : cases) {
    telnet_iac::Decoder d;
    EXPECT_EQ(telnet_iac::decode(d, c.in), c.out);
  }
}

TEST(TelnetIac, DecodeFollowsCommandsAcrossPieces) {
  // The same stream cut after every byte gives the same data.
  std::string stream = "x\xff\xff"
                       "y\xff\xfb\x01z\xff\xfa\x01\x02\xff\xf0w";
  telnet_iac::Decoder d;
  std::string out;
  for (char c : stream)
    out += telnet_iac::decode(d, std::string(1, c));
  EXPECT_EQ(out, "x\xff"
                 "yzw");
}

} // namespace
