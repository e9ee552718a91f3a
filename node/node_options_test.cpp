// velmoran-node's command line: what each option takes, the defaults, and the mistakes
// that end the program with a message instead of serving a caller.
#include "node/node_options.h"

#include <gtest/gtest.h>

namespace {

using node_options::Line;
using node_options::Options;

// Checks parse by its two results, the returned message and the Options it fills. Good command
// lines must return an empty string, and bad ones must return a message holding an expected piece
// of text. Each call gets fresh Options because parse adds to what it is given: a second folder
// word on the same object would be refused.
TEST(NodeOptions, DefaultsAndEveryOption) {
  Options d;
  ASSERT_EQ("", node_options::parse({"/bbs/door"}, d));
  EXPECT_EQ(4, d.nodes);
  EXPECT_EQ(Line::telnet, d.line);
  EXPECT_EQ("GUEST", d.guest);
  EXPECT_EQ((std::vector<std::string>{"127.0.0.1", "::1"}), d.trusted);
  EXPECT_EQ("/bbs/door", d.door_dir);

  Options o;
  ASSERT_EQ("",
            node_options::parse({"--nodes", "12", "--line", "rlogin", "--guest", "VISITOR",
                                 "--trust", "10.0.0.7", "--trust", "::ffff:192.168.1.2", "door"},
                                o));
  EXPECT_EQ(12, o.nodes);
  EXPECT_EQ(Line::rlogin, o.line);
  EXPECT_EQ("VISITOR", o.guest);
  // The addresses given replace the loopback default; a mapped IPv4 one is plain IPv4.
  EXPECT_EQ((std::vector<std::string>{"10.0.0.7", "192.168.1.2"}), o.trusted);
}

// Separate Options keep one flag from excusing the missing folder for the other.
TEST(NodeOptions, HelpAndVersionNeedNoFolder) {
  Options h, v;
  EXPECT_EQ("", node_options::parse({"--help"}, h));
  EXPECT_TRUE(h.help);
  EXPECT_EQ("", node_options::parse({"--version"}, v));
  EXPECT_TRUE(v.version);
}

TEST(NodeOptions, MistakesSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    const char *said;
  };
  // 0 and 256 sit just outside the accepted range. "-1" is refused as a number, not as an unknown
  // option, because it is consumed as the value of --nodes.
  const Case cases[] = {
      {{}, "no DOOR_DIR"},
      {{"a", "b"}, "one DOOR_DIR only"},
      {{"--nodes", "0", "d"}, "--nodes takes a number from 1 to 255"},
      {{"--nodes", "256", "d"}, "--nodes takes"},
      {{"--nodes", "3x", "d"}, "--nodes takes"},
      {{"--nodes", "-1", "d"}, "--nodes takes"},
      {{"--line", "ssh", "d"}, "--line takes telnet, raw or rlogin"},
      {{"--trust", "localhost", "d"}, "--trust takes an IPv4 or IPv6 address"},
      {{"--trust", "10.0.0.0/8", "d"}, "--trust takes"},
      {{"d", "--guest"}, "--guest needs a value"},
      {{"--sysop", "d"}, "unknown option \"--sysop\""},
  };
  for (const Case &c : cases) {
    Options o;
    const std::string wrong = node_options::parse(c.args, o);
    // A mistake that parse accepts fails here too, since the text is not found in an empty string.
    EXPECT_NE(std::string::npos, wrong.find(c.said)) << wrong;
  }
}

} // namespace
