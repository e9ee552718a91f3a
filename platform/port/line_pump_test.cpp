// Tests of the pump between a transfer program and the caller's line: IAC doubled
// towards a telnet line and commands taken out of what it brings, and both endings.
#include "platform/port/line_pump.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The caller's line and the program's socket, each a socket pair: [0] is the pump's
// end, [1] the far end the test plays.
struct Ends {
  int line[2] = {-1, -1}, child[2] = {-1, -1};
  Ends() {
    EXPECT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line));
    EXPECT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, child));
  }
  ~Ends() {
    for (int fd : {line[0], line[1], child[0], child[1]})
      close(fd);
  }
};

void send(int fd, const std::string &bytes) {
  ASSERT_EQ(ssize_t(bytes.size()), write(fd, bytes.data(), bytes.size()));
}

// Everything until the writer's end of file.
std::string receive(int fd) {
  std::string text;
  char buffer[256];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, std::size_t(n));
  return text;
}

// The program sends and ends: all it sent reaches the line, IAC doubled on telnet.
TEST(LinePump, ProgramEndsAndEverythingReachesTheLine) {
  struct Case {
    line_kinds::Kind kind;
    std::string on_line;
  } cases[] = {
      {line_kinds::Kind::raw, std::string("a\xff"
                                          "b",
                                          3)},
      {line_kinds::Kind::telnet, std::string("a\xff\xff"
                                             "b",
                                             4)},
  };
  for (const Case &c : cases) {
    Ends e;
    send(e.child[1], std::string("a\xff"
                                 "b",
                                 3));
    shutdown(e.child[1], SHUT_WR);
    line_pump::Result r = line_pump::pump(e.line[0], c.kind, e.child[0]);
    EXPECT_EQ(line_pump::Ending::child_done, r.ending);
    EXPECT_TRUE(r.drained);
    shutdown(e.line[0], SHUT_WR);
    EXPECT_EQ(c.on_line, receive(e.line[1]));
  }
}

// The line goes away: what it brought still reaches the program (telnet's commands
// taken out), whose input then ends.
TEST(LinePump, LostLineHandsOverWhatItBrought) {
  struct Case {
    line_kinds::Kind kind;
    std::string to_program;
  } cases[] = {
      {line_kinds::Kind::raw, std::string("x\xff\xffy\xff\xfb\x01z", 8)},
      {line_kinds::Kind::telnet, std::string("x\xffyz", 4)},
  };
  for (const Case &c : cases) {
    Ends e;
    send(e.line[1], std::string("x\xff\xffy\xff\xfb\x01z", 8));
    shutdown(e.line[1], SHUT_WR);
    line_pump::Result r = line_pump::pump(e.line[0], c.kind, e.child[0]);
    EXPECT_EQ(line_pump::Ending::line_lost, r.ending);
    EXPECT_EQ(c.to_program, receive(e.child[1]));
  }
}

} // namespace
