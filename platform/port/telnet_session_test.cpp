// Tests of the door's telnet side as a pure state machine: data through, commands out,
// the Enter rules, and negotiation answered by the option table once, never in a loop.
#include "platform/port/telnet_session.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr char IAC = '\xff', DONT = '\xfe', DO = '\xfd', WONT = '\xfc', WILL = '\xfb', SB = '\xfa',
               SE = '\xf0';
constexpr char BINARY = 0, ECHO_ = 1, SGA = 3, TTYPE = 24, NAWS = 31;

std::string cmd(char verb, char option) {
  return std::string{IAC, verb, option};
}

TEST(TelnetSession, DataCommandsAndEnter) {
  struct Case {
    std::string in, data;
  };
  const Case cases[] = {
      {"abc", "abc"},
      {std::string{'a', IAC, IAC, 'b'}, std::string{'a', IAC, 'b'}},
      {"a\r\nb", "a\rb"},
      {std::string("a\r\0b", 4), "a\rb"},
      {"a\rb", "a\rb"},
      {"\r\r\n", "\r\r"},
      {std::string{'a', IAC, '\xf1', 'b'}, "ab"},                                    // NOP
      {std::string{'a', IAC, SB, NAWS, 0, 80, IAC, IAC, 0, 24, IAC, SE, 'b'}, "ab"}, // window size
      {"a" + cmd(WONT, TTYPE) + "b", "ab"},
      {std::string("\x00\x13\x0b", 3), std::string("\x00\x13\x0b", 3)}, // control bytes pass
  };
  for (const Case &c : cases) {
    telnet_session::Session s;
    std::string replies;
    EXPECT_EQ(c.data, telnet_session::input(s, c.in, replies)) << c.in;
  }
}

TEST(TelnetSession, SplitAcrossReads) {
  const std::string whole = "x\r\n" + cmd(DO, ECHO_) + std::string{IAC, IAC} +
                            std::string{IAC, SB, TTYPE, 1, IAC, SE} + std::string("\r\0y", 3);
  for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
    telnet_session::Session s;
    std::string replies;
    std::string data = telnet_session::input(s, whole.substr(0, cut), replies);
    data += telnet_session::input(s, whole.substr(cut), replies);
    EXPECT_EQ(std::string("x\r\xff\ry"), data) << "cut at " << cut;
    EXPECT_EQ(cmd(WILL, ECHO_), replies) << "cut at " << cut;
  }
}

TEST(TelnetSession, AnswersByTheOptionTable) {
  struct Case {
    std::string in, replies;
  };
  const Case cases[] = {
      {cmd(DO, ECHO_), cmd(WILL, ECHO_)},   // the door echoes
      {cmd(WILL, ECHO_), cmd(DONT, ECHO_)}, // the caller must not
      {cmd(DO, BINARY) + cmd(WILL, BINARY), cmd(WILL, BINARY) + cmd(DO, BINARY)},
      {cmd(DO, SGA) + cmd(WILL, SGA), cmd(WILL, SGA) + cmd(DO, SGA)},
      {cmd(DO, TTYPE), cmd(WONT, TTYPE)}, // anything else is refused
      {cmd(WILL, NAWS), cmd(DONT, NAWS)},
      {cmd(DONT, ECHO_) + cmd(WONT, SGA), ""}, // off already: no answer
      {cmd(DO, ECHO_) + cmd(DONT, ECHO_), cmd(WILL, ECHO_) + cmd(WONT, ECHO_)},
      {cmd(WILL, SGA) + cmd(WONT, SGA), cmd(DO, SGA) + cmd(DONT, SGA)},
  };
  for (const Case &c : cases) {
    telnet_session::Session s;
    std::string replies;
    EXPECT_EQ("", telnet_session::input(s, c.in, replies));
    EXPECT_EQ(c.replies, replies);
  }
}

TEST(TelnetSession, EachRequestAnsweredOnceAndStormsEnd) {
  telnet_session::Session s;
  std::string replies;
  std::string repeated;
  for (int i = 0; i < 50; ++i)
    repeated += cmd(DO, ECHO_) + cmd(DO, TTYPE) + cmd(WILL, NAWS);
  telnet_session::input(s, repeated, replies);
  EXPECT_EQ(cmd(WILL, ECHO_) + cmd(WONT, TTYPE) + cmd(DONT, NAWS), replies);

  // A caller that flips an accepted option for ever gets a bounded number of answers.
  std::string storm;
  for (int i = 0; i < 1000; ++i)
    storm += cmd(DONT, ECHO_) + cmd(DO, ECHO_) + cmd(WONT, SGA) + cmd(WILL, SGA);
  replies.clear();
  EXPECT_EQ("x", telnet_session::input(s, storm + "x", replies));
  EXPECT_LE(replies.size(), 2u * 3u * 8u);
  replies.clear();
  telnet_session::input(s, storm, replies);
  EXPECT_EQ("", replies);
}

// A plain listener hands the socket over un-negotiated: the door offers to echo and to
// suppress go-ahead; the client's agreement is not answered again, a refusal once.
TEST(TelnetSession, TheDoorsOfferAndItsAnswers) {
  telnet_session::Session s;
  EXPECT_EQ(cmd(WILL, ECHO_) + cmd(WILL, SGA), telnet_session::offer(s));
  std::string replies;
  EXPECT_EQ("k", telnet_session::input(s, cmd(DO, ECHO_) + cmd(DO, SGA) + "k", replies));
  EXPECT_EQ("", replies);
  telnet_session::input(s, cmd(DONT, SGA), replies);
  EXPECT_EQ(cmd(WONT, SGA), replies);
}

TEST(TelnetSession, OutputDoublesFF) {
  EXPECT_EQ(std::string({'a', IAC, IAC, 'b'}), telnet_session::output(std::string{'a', IAC, 'b'}));
}

} // namespace
