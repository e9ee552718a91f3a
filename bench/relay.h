// The benchmarks' relay: a program on a socket pair, its bytes carried to and from a
// line's end by a thread, as the transfer command carries its sender's.
#pragma once

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace bench_relay {

// A program's end of a socket pair (its standard input and output) relayed to line. A
// program that empties its terminal's queues as it ends (lrzsz does) finds none here, so
// nothing it wrote last is thrown away on the line's pty. The relay ends once the
// program's end is closed (it has ended) and what it wrote is on the line.
struct Relay {
  int program = -1; // give this to the program; close it here once it is started
  int ours = -1;
  int line;
  std::thread thread;

  explicit Relay(int line_fd) : line(line_fd) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
      return;
    ours = pair[0];
    program = pair[1];
  }
  Relay(const Relay &) = delete;
  Relay &operator=(const Relay &) = delete;
  ~Relay() {
    close_program_end();
    if (thread.joinable())
      thread.join();
    if (ours >= 0)
      close(ours);
  }
  // Once the program holds its end: starts carrying bytes.
  void start() {
    close_program_end();
    thread = std::thread([this] { carry(); });
  }
  void close_program_end() {
    if (program >= 0)
      close(program);
    program = -1;
  }

private:
  static bool write_all(int fd, const char *p, ssize_t n) {
    while (n > 0) {
      const ssize_t w = write(fd, p, std::size_t(n));
      if (w < 0 && errno == EINTR)
        continue;
      if (w <= 0)
        return false;
      p += w;
      n -= w;
    }
    return true;
  }
  void carry() {
    char buf[65536];
    int from_line = line; // -1 once the line has hung up
    for (;;) {
      pollfd p[2] = {{ours, POLLIN, 0}, {from_line, POLLIN, 0}};
      if (poll(p, 2, -1) < 0) {
        if (errno == EINTR)
          continue;
        return;
      }
      if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        const ssize_t n = read(ours, buf, sizeof buf);
        if (n <= 0 || !write_all(line, buf, n))
          return; // the program has ended: everything it wrote is on the line
      }
      if (p[1].revents & POLLIN) {
        const ssize_t n = read(line, buf, sizeof buf);
        if (n > 0)
          write_all(ours, buf, n); // a program that has gone no longer takes any
        else if (n < 0 && errno != EINTR && errno != EAGAIN)
          from_line = -1;
      } else if (p[1].revents & (POLLHUP | POLLERR)) {
        from_line = -1;
      }
    }
  }
};

} // namespace bench_relay
