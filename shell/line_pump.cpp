// Moving a transfer program's bytes between its socket and the caller's line: IAC
// doubling for telnet lines, everything drained to the line, a lost line noticed at once.
#include "shell/line_pump.h"

#include "shell/telnet_iac.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace line_pump {

namespace {

constexpr std::size_t buffer_limit = 8192;
constexpr int drain_idle_ms = 10000; // a line that takes nothing for this long is given up

volatile std::sig_atomic_t stop_requested = 0;
void on_stop_signal(int) {
  stop_requested = 1;
}

// The line's settings while the transfer runs, and what to put back afterwards.
struct LineSetup {
  int fd;
  int flags;
  bool tty;
  termios saved;
};

LineSetup prepare(int fd) {
  LineSetup s{fd, ::fcntl(fd, F_GETFL), false, {}};
  if (::tcgetattr(fd, &s.saved) == 0) {
    s.tty = true;
    termios raw = s.saved;
    ::cfmakeraw(&raw); // 8 bits through, no echo, no translation; the speed stays
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSANOW, &raw);
  }
  if (s.flags >= 0)
    ::fcntl(fd, F_SETFL, s.flags | O_NONBLOCK);
  return s;
}

void restore(const LineSetup &s) {
  if (s.flags >= 0)
    ::fcntl(s.fd, F_SETFL, s.flags);
  if (s.tty)
    ::tcsetattr(s.fd, TCSANOW, &s.saved);
}

enum class Io { moved, would_block, closed };

Io read_some(int fd, std::string &into, std::size_t room) {
  char buf[buffer_limit];
  ssize_t n = ::read(fd, buf, std::min(room, sizeof buf));
  if (n > 0) {
    into.assign(buf, std::size_t(n));
    return Io::moved;
  }
  if (n < 0 && (errno == EAGAIN || errno == EINTR))
    return Io::would_block;
  return Io::closed; // end of file, or EIO/ECONNRESET on a line that went away
}

Io write_some(int fd, std::string &from) {
  ssize_t n = ::write(fd, from.data(), from.size());
  if (n > 0) {
    from.erase(0, std::size_t(n));
    return Io::moved;
  }
  if (n < 0 && (errno == EAGAIN || errno == EINTR))
    return Io::would_block;
  return Io::closed;
}

// Hands the rest of what the line brought to the program, then closes its input.
void finish_child_input(int child_fd, std::string &to_child) {
  int flags = ::fcntl(child_fd, F_GETFL);
  if (flags >= 0)
    ::fcntl(child_fd, F_SETFL, flags & ~O_NONBLOCK);
  while (!to_child.empty() && write_some(child_fd, to_child) == Io::moved) {
  }
  ::shutdown(child_fd, SHUT_WR);
}

} // namespace

bool is_open(int fd) {
  return fd >= 0 && ::fcntl(fd, F_GETFD) >= 0;
}

Result pump(int line_fd, Kind kind, int child_fd) {
  struct sigaction catcher = {}, old_term, old_hup;
  catcher.sa_handler = on_stop_signal;
  sigemptyset(&catcher.sa_mask);
  ::sigaction(SIGTERM, &catcher, &old_term);
  ::sigaction(SIGHUP, &catcher, &old_hup);
  stop_requested = 0;

  LineSetup setup = prepare(line_fd);
  ::fcntl(child_fd, F_SETFL, ::fcntl(child_fd, F_GETFL) | O_NONBLOCK);
  telnet_iac::Decoder decoder;
  std::string to_line, to_child, piece;
  bool child_open = true;
  Result result;

  for (;;) {
    if (stop_requested) {
      result = {Ending::stopped, to_line.empty()};
      break;
    }
    if (!child_open && to_line.empty())
      break;
    pollfd p[2] = {{line_fd, 0, 0}, {child_fd, 0, 0}};
    if (!to_line.empty())
      p[0].events |= POLLOUT;
    if (child_open && to_child.size() < buffer_limit)
      p[0].events |= POLLIN;
    if (child_open && to_line.size() < buffer_limit)
      p[1].events |= POLLIN;
    if (child_open && !to_child.empty())
      p[1].events |= POLLOUT;
    int n = ::poll(p, child_open ? 2 : 1, child_open ? -1 : drain_idle_ms);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      result = {Ending::line_lost, false};
      break;
    }
    if (n == 0) { // the program has ended and the line takes nothing more
      result.drained = false;
      break;
    }

    bool lost = false;
    if (p[0].revents & POLLIN) {
      Io r = read_some(line_fd, piece, buffer_limit - to_child.size());
      if (r == Io::moved)
        to_child += kind == Kind::telnet ? telnet_iac::decode(decoder, piece) : piece;
      lost = r == Io::closed;
    } else if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      lost = true;
    }
    if (!lost && (p[0].revents & POLLOUT))
      lost = write_some(line_fd, to_line) == Io::closed;
    if (lost) {
      result = {child_open ? Ending::line_lost : Ending::child_done, to_line.empty()};
      if (child_open)
        finish_child_input(child_fd, to_child);
      break;
    }

    if (child_open && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      // Reading half the room leaves space for doubled IAC bytes.
      Io r = read_some(child_fd, piece, (buffer_limit - to_line.size() + 1) / 2);
      if (r == Io::moved)
        to_line += kind == Kind::telnet ? telnet_iac::escape(piece) : piece;
      if (r == Io::closed)
        child_open = false;
    }
    if (child_open && (p[1].revents & POLLOUT) && write_some(child_fd, to_child) == Io::closed)
      to_child.clear(); // the program no longer reads
  }

  restore(setup);
  ::sigaction(SIGTERM, &old_term, nullptr);
  ::sigaction(SIGHUP, &old_hup, nullptr);
  return result;
}

} // namespace line_pump
