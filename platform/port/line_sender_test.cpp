// Tests of the line's sender on socket pairs and on pseudo-terminals (whose thread writes
// through a blocking descriptor of its own): order through a slow reader, the queue's
// bound, a peer that goes away, and a stop that drops what waits and ends the thread.
#include "platform/port/line_sender.h"

#include "platform/port/endpoint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <pty.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using line_sender::Sender;
using Clock = std::chrono::steady_clock;
constexpr auto deadline = std::chrono::seconds(10);

// [0] is the sender's end (non-blocking, as the endpoint sets it), [1] the caller's: a
// socket pair with a small send buffer, or a pty's slave (raw) and master.
struct Pair {
  int fd[2] = {-1, -1};
  bool socket;
  explicit Pair(bool socket_pair) : socket(socket_pair) {
    if (socket) {
      EXPECT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd));
      int small = 4096;
      setsockopt(fd[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    } else {
      EXPECT_EQ(0, openpty(&fd[1], &fd[0], nullptr, nullptr, nullptr));
      termios t{};
      tcgetattr(fd[0], &t);
      cfmakeraw(&t);
      tcsetattr(fd[0], TCSANOW, &t);
      for (int f : fd)
        fcntl(f, F_SETFD, FD_CLOEXEC);
    }
    fcntl(fd[0], F_SETFL, fcntl(fd[0], F_GETFL) | O_NONBLOCK);
  }
  ~Pair() {
    for (int f : fd)
      if (f >= 0)
        close(f);
  }
};

// Reads until want bytes have come or the deadline passes, a little at a time.
std::string read_slowly(int fd, std::size_t want) {
  std::string got;
  char buffer[700];
  const auto end = Clock::now() + deadline;
  while (got.size() < want && Clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0)
      continue;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0)
      break;
    got.append(buffer, std::size_t(n));
  }
  return got;
}

// What has arrived, without waiting.
std::string read_now(int fd) {
  std::string got;
  char buffer[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0)
      return got;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0)
      return got;
    got.append(buffer, std::size_t(n));
  }
}

// The process's threads by their ids. A sanitizer may start a thread of its own at any
// moment, so the tests look for the sender's thread by id rather than count them.
std::set<std::string> threads_now() {
  std::set<std::string> ids;
  if (DIR *d = opendir("/proc/self/task")) {
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.')
        ids.insert(e->d_name);
    closedir(d);
  }
  return ids;
}

// What is in a and not in b.
std::set<std::string> minus(const std::set<std::string> &a, const std::set<std::string> &b) {
  std::set<std::string> left;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(left, left.end()));
  return left;
}

// Hands the piece over and over until the sender refuses it or most bytes are handed:
// how many it took.
std::size_t hand_until_full(Sender &sender, const std::string &piece, std::size_t most) {
  std::size_t handed = 0;
  while (handed < most && sender.hand(piece))
    handed += piece.size();
  return handed;
}

std::string numbered(std::size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i)
    text += std::to_string(i) + ",";
  return text;
}

// Pieces of every size, handed as the door hands them, waited for when refused: the
// caller reads them whole and in order although the line takes a few KiB at a time.
class LineSender : public ::testing::TestWithParam<bool> {};

TEST_P(LineSender, OrderIsKeptThroughASlowReader) {
  Pair pair(GetParam());
  Sender sender(pair.fd[0], pair.socket);
  const std::string text = numbered(600000);
  std::string got;
  std::thread caller([&] { got = read_slowly(pair.fd[1], text.size()); });
  const auto end = Clock::now() + deadline;
  for (std::size_t at = 0, size = 1; at < text.size() && Clock::now() < end;) {
    const std::string_view piece = std::string_view(text).substr(at, size);
    if (!sender.hand(piece)) {
      sender.wait_progress(100);
      continue;
    }
    at += piece.size();
    size = size * 7 % 9001 + 1;
    if (at % 5 == 0)
      sender.push_now(); // the door's flushes come in between
  }
  while (!sender.push_now() && Clock::now() < end) {
    sender.release();
    sender.wait_progress(100);
  }
  caller.join();
  EXPECT_EQ(text.size(), got.size());
  EXPECT_TRUE(text == got);
  EXPECT_FALSE(sender.lost());
}

// Nobody reads: the queue takes the bound and a gathering, then refuses; once the caller
// reads, it has room again.
TEST_P(LineSender, AFullQueueRefusesUntilTheLineMoves) {
  Pair pair(GetParam());
  Sender sender(pair.fd[0], pair.socket);
  const std::string piece(1000, 'x');
  const std::size_t taken = hand_until_full(sender, piece, 10 * line_sender::hand_limit);
  EXPECT_GT(taken, line_sender::hand_limit);
  EXPECT_LE(taken, line_sender::hand_limit + line_sender::gather_limit + 65536)
      << "the kernel's buffers aside, no more than the bound and one gathering";
  // Once the kernel's buffers are full nothing moves and nothing more is taken.
  const auto settled = Clock::now() + deadline;
  while (sender.wait_progress(50) && Clock::now() < settled) {
  }
  EXPECT_FALSE(sender.has_room());
  EXPECT_FALSE(sender.wait_progress(0));
  EXPECT_FALSE(sender.hand(piece));

  std::string got = read_slowly(pair.fd[1], 4096);
  const auto end = Clock::now() + deadline;
  while (!sender.has_room() && Clock::now() < end) {
    got += read_now(pair.fd[1]);
    sender.wait_progress(10);
  }
  EXPECT_TRUE(sender.has_room());
  EXPECT_TRUE(sender.hand(piece));
}

// A caller who goes away: a write fails, the line is lost, and what is handed afterwards
// is taken and dropped.
TEST_P(LineSender, APeerThatClosesMarksTheLineLost) {
  Pair pair(GetParam());
  Sender sender(pair.fd[0], pair.socket);
  close(pair.fd[1]);
  pair.fd[1] = -1;
  const auto end = Clock::now() + deadline;
  while (!sender.lost() && Clock::now() < end) {
    sender.hand("bytes for nobody");
    if (!sender.push_now())
      sender.release();
    sender.wait_progress(10);
  }
  EXPECT_TRUE(sender.lost());
  EXPECT_TRUE(sender.hand(std::string(200000, 'y')));
  EXPECT_TRUE(sender.push_now());
  EXPECT_TRUE(sender.has_room());
}

// Stopping while the thread waits for room: it ends at once (no thread left behind) and
// what waited never reaches the line.
TEST_P(LineSender, StopDropsWhatWaitsAndEndsTheThread) {
  const std::set<std::string> before = threads_now();
  Pair pair(GetParam());
  std::size_t handed = 0;
  std::set<std::string> ended;
  {
    Sender sender(pair.fd[0], pair.socket);
    const std::set<std::string> running = threads_now();
    EXPECT_FALSE(minus(running, before).empty()) << "no thread started";
    const std::string piece(4000, 'z');
    handed = hand_until_full(sender, piece, 200000);
    sender.release(); // the thread now waits for room
    const auto started = Clock::now();
    sender.stop();
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(1));
    // Joined, the thread leaves the process's task list a moment later (the kernel wakes
    // the joiner before it has taken the task away).
    const auto gone = Clock::now() + deadline;
    while ((ended = minus(running, threads_now())).empty() && Clock::now() < gone)
      std::this_thread::yield();
    EXPECT_EQ(1u, ended.size()) << "the sender's thread did not end";
    EXPECT_TRUE(minus(ended, minus(running, before)).empty()) << "a thread older than it ended";
    EXPECT_TRUE(sender.hand(piece)); // taken and dropped: no thread to write it
    EXPECT_TRUE(sender.push_now());
  }
  const std::size_t arrived = read_now(pair.fd[1]).size();
  EXPECT_LT(arrived, handed / 2);
  EXPECT_TRUE(minus(ended, threads_now()) == ended) << "the sender's thread came back";
}

// A caller who takes nothing for the whole stall (write_idle_waits waits of write_wait_ms):
// what waits is dropped then, not sooner, and the door's queue has room again.
TEST_P(LineSender, ALineThatTakesNothingForTheStallHasWhatWaitsDropped) {
  Pair pair(GetParam());
  Sender sender(pair.fd[0], pair.socket);
  const std::string piece(4000, 's');
  const std::size_t handed = hand_until_full(sender, piece, 10 * line_sender::hand_limit);
  sender.release();
  const auto started = Clock::now();
  const auto end = started + std::chrono::seconds(30);
  while (!sender.push_now() && Clock::now() < end)
    sender.wait_progress(1000);
  const auto took = Clock::now() - started;
  const auto stall =
      std::chrono::milliseconds(endpoint::write_wait_ms * endpoint::write_idle_waits);
  EXPECT_GE(took, stall - std::chrono::seconds(2));
  EXPECT_LT(took, stall + std::chrono::seconds(10));
  EXPECT_TRUE(sender.has_room());
  EXPECT_FALSE(sender.lost());
  EXPECT_LT(read_now(pair.fd[1]).size(), handed / 2);
}

INSTANTIATE_TEST_SUITE_P(Lines, LineSender, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &i) {
                           return i.param ? std::string("socket") : std::string("pty");
                         });

} // namespace
