// End-to-end: a fault signal another process sends to the door while its output waits on
// a full line ends as the fatal error it always was (the same lines, exit code 99),
// reported by the door's own thread, within moments rather than at the fault deadline.
#include "tests/remote_door.h"

#include <sys/stat.h>

namespace {

using namespace remote_door;
using Clock = std::chrono::steady_clock;

bool screen_shows(const std::string &dump, const std::string &text, std::chrono::seconds within) {
  const auto end = Clock::now() + within;
  while (Clock::now() < end) {
    if (read_all(dump).find(text) != std::string::npos)
      return true;
    poll(nullptr, 0, 20); // the door rewrites its dump on every redraw
  }
  return false;
}

// The line's far end: reads and throws away everything once started, until stopped.
class Drain {
public:
  explicit Drain(int fd) : fd_(fd) {}
  ~Drain() { stop(); }
  void start() {
    thread_ = std::thread([this] {
      char buf[65536];
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 50) > 0 && read(fd_, buf, sizeof buf) <= 0)
          return;
      }
    });
  }
  void stop() {
    stop_ = true;
    if (thread_.joinable())
      thread_.join();
  }

private:
  int fd_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class RemoteFault : public RemoteDoor {};

TEST_F(RemoteFault, ASegvSentWhileTheLineIsFullEndsAsAFatalErrorAtOnce) {
  make_board();
  // A welcome of long lines (no page pause) far larger than the line takes unread.
  std::string welcome;
  for (int i = 0; i < 24 && welcome.size() < 400000; ++i)
    welcome += "Welcome " + noise(16000) + "\r\n";
  write_file(fs::path(board.dir) / "WELCOME", welcome);
  const std::string keys = board.dir + "/keys";
  ASSERT_EQ(0, mkfifo(keys.c_str(), 0600));

  int sv[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv));
  const int small = 4096;
  setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  test_support::DoorLaunch launch = door_launch(door_env("telnet:5"));
  launch.line = {.kind = test_support::LineKind::telnet, .socket = sv[1], .number = 5};
  launch.keys = keys;
  start_door(launch);
  close(sv[1]);
  Drain caller(sv[0]);

  // The local keys' FIFO: opened once the door reads it.
  int key_fd = -1;
  for (auto end = Clock::now() + std::chrono::seconds(30); key_fd < 0 && Clock::now() < end;)
    if ((key_fd = open(keys.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0)
      poll(nullptr, 0, 10);
  ASSERT_GE(key_fd, 0);

  // The welcome is under way (its first bytes wait unread on the line), and the line,
  // far smaller than the welcome, fills: the door's output waits for room.
  bool started = false;
  for (auto end = Clock::now() + std::chrono::seconds(30); !started && Clock::now() < end;) {
    char peek[8192];
    pollfd p{sv[0], POLLIN, 0};
    const ssize_t n = poll(&p, 1, 100) > 0 ? recv(sv[0], peek, sizeof peek, MSG_PEEK) : 0;
    started = n > 0 && std::string(peek, std::size_t(n)).find("Welcome ") != std::string::npos;
  }
  ASSERT_TRUE(started);
  const std::string dump = board.dir + "/screen.txt";
  const auto sent = Clock::now();
  ASSERT_EQ(0, kill(door_pid, SIGSEGV));
  caller.start(); // the caller reads again: what the door still sends can go out
  EXPECT_TRUE(screen_shows(dump, "(15 second delay) Press (Enter): ", std::chrono::seconds(10)));
  EXPECT_EQ(1, write(key_fd, "\r", 1));
  EXPECT_EQ(99, finish_door());
  EXPECT_LT(Clock::now() - sent, std::chrono::seconds(10)) << "well before the fault deadline";
  close(key_fd);
  caller.stop();
  close(sv[0]);

  EXPECT_NE(
      read_all(fs::path(board.dir) / "$door.err").find("\r\n Runtime error: 216 PC=0000:0000\r\n"),
      std::string::npos);
  EXPECT_NE(read_all(fs::path(board.pcb) / "CALLER").find("Runtime error: 216 PC=0000:0000"),
            std::string::npos);
}

} // namespace
