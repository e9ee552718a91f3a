// Tests of byte moving on a line: raw mode on a terminal and its restore, reads and
// writes that tell a full or empty descriptor from a lost one, and waits.
#include "platform/port/line_io.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

using line_io::Io;
using line_io::Waited;

TEST(LineIo, TransferModeOnATerminalIsPutBack) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  // The terminal side of the pair can be opened only after grantpt and unlockpt.
  grantpt(master);
  unlockpt(master);
  int line = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(line, 0);
  termios before;
  tcgetattr(line, &before);
  // Echo has to be on beforehand, or finding it off during the transfer and on again afterwards
  // would prove nothing.
  ASSERT_TRUE(before.c_lflag & ECHO);

  line_io::enter_transfer_mode(line);
  termios during;
  tcgetattr(line, &during);
  EXPECT_FALSE(during.c_lflag & (ECHO | ICANON));
  EXPECT_TRUE(fcntl(line, F_GETFL) & O_NONBLOCK);
  std::string piece;
  // Nothing was written to the master, so the read finds no input and gives EAGAIN; on a blocking
  // line the test would hang here.
  EXPECT_EQ(Io::would_block, line_io::read_some(line, piece, 16));

  line_io::restore_line();
  termios after;
  tcgetattr(line, &after);
  EXPECT_TRUE(after.c_lflag & ECHO);
  EXPECT_TRUE(after.c_lflag & ICANON);
  EXPECT_FALSE(fcntl(line, F_GETFL) & O_NONBLOCK);
  close(line);
  close(master);
}

TEST(LineIo, MovesWaitsAndNoticesALostPeer) {
  int pair[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair));
  EXPECT_TRUE(line_io::is_open(pair[0]));
  // The reads below must return on an empty socket instead of waiting for the peer.
  line_io::set_blocking(pair[0], false);

  line_io::Watch w;
  w.fd = pair[0];
  w.read = true;
  // A timeout of 0 makes poll look once and return.
  EXPECT_EQ(Waited::timed_out, line_io::wait(&w, 1, 0));
  EXPECT_FALSE(w.readable);

  std::string out = "abcdef";
  EXPECT_EQ(Io::moved, line_io::write_some(pair[1], out));
  EXPECT_TRUE(out.empty());
  ASSERT_EQ(Waited::ready, line_io::wait(&w, 1, 30000));
  EXPECT_TRUE(w.readable);
  std::string in;
  // Six bytes read with room for four come as "abcd", then "ef"; the third read finds the socket
  // empty but still connected, hence would_block and not closed.
  EXPECT_EQ(Io::moved, line_io::read_some(pair[0], in, 4));
  EXPECT_EQ("abcd", in);
  EXPECT_EQ(Io::moved, line_io::read_some(pair[0], in, 4));
  EXPECT_EQ("ef", in);
  EXPECT_EQ(Io::would_block, line_io::read_some(pair[0], in, 4));

  line_io::shut_output(pair[1]); // the peer's end of file
  // End of file counts as readable for poll, and the read that follows returns 0, which is closed.
  ASSERT_EQ(Waited::ready, line_io::wait(&w, 1, 30000));
  EXPECT_EQ(Io::closed, line_io::read_some(pair[0], in, 4));
  close(pair[1]);
  line_io::Watch gone;
  // With both directions of the pair gone, poll adds POLLHUP to the result, though only writing
  // was asked for.
  gone.fd = pair[0];
  gone.write = true;
  ASSERT_EQ(Waited::ready, line_io::wait(&gone, 1, 30000));
  EXPECT_TRUE(gone.broken);
  close(pair[0]);
  EXPECT_FALSE(line_io::is_open(pair[0]));
}

} // namespace
