// Byte moving on a caller's line and its peers: termios raw mode and its restore, the
// descriptor flags, read/write that sort EAGAIN from loss, shutdown, and poll.
#include "platform/port/line_io.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace line_io {

namespace {

// The line's settings before the transfer.
struct Saved {
  int fd = -1;
  int flags = -1;
  bool tty = false;
  termios settings{};
};
Saved saved;

} // namespace

bool is_open(int fd) {
  return fd >= 0 && ::fcntl(fd, F_GETFD) >= 0;
}

void enter_transfer_mode(int fd) {
  // Each call overwrites the single entry, so a line still in transfer mode must be restored
  // before another enters. Flags of -1, from a failed fcntl, make both F_SETFL calls be skipped.
  saved = Saved{fd, ::fcntl(fd, F_GETFL), false, {}};
  if (::tcgetattr(fd, &saved.settings) == 0) {
    saved.tty = true;
    termios raw = saved.settings;
    ::cfmakeraw(&raw);
    // One byte is enough to satisfy a read, with no timer. With VMIN at 0, a read with nothing
    // waiting may return 0, which read_some() would report as closed.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSANOW, &raw);
  }
  if (saved.flags >= 0)
    ::fcntl(fd, F_SETFL, saved.flags | O_NONBLOCK);
}

void restore_line() {
  if (saved.fd < 0)
    return;
  if (saved.flags >= 0)
    ::fcntl(saved.fd, F_SETFL, saved.flags);
  if (saved.tty)
    ::tcsetattr(saved.fd, TCSANOW, &saved.settings);
  // With fd back at -1, a second restore_line() does nothing.
  saved = Saved{};
}

void set_blocking(int fd, bool blocking) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0)
    ::fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

// room must be above 0, as a read of no bytes also returns 0 and comes out as closed.
Io read_some(int fd, std::string &into, std::size_t room) {
  into.resize(room);
  ssize_t n = ::read(fd, into.data(), room);
  into.resize(n > 0 ? std::size_t(n) : 0);
  if (n > 0)
    return Io::moved;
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

long put(int fd, bool socket, std::string_view bytes) {
  // MSG_DONTWAIT covers this one send whatever the socket's flags are; write() has no such option
  // and follows the O_NONBLOCK setting of fd.
  return socket ? ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                : ::write(fd, bytes.data(), bytes.size());
}

void shut_output(int fd) {
  ::shutdown(fd, SHUT_WR);
}

Waited wait(Watch *watches, int count, int timeout_ms) {
  constexpr int most = 8;
  pollfd p[most];
  count = count < most ? count : most;
  for (int i = 0; i < count; ++i)
    p[i] = {watches[i].fd, short((watches[i].read ? POLLIN : 0) | (watches[i].write ? POLLOUT : 0)),
            0};
  int n = ::poll(p, nfds_t(count), timeout_ms);
  if (n < 0)
    return errno == EINTR ? Waited::interrupted : Waited::failed;
  for (int i = 0; i < count; ++i) {
    watches[i].readable = p[i].revents & POLLIN;
    watches[i].writable = p[i].revents & POLLOUT;
    // poll reports these unasked, so a watch with neither read nor write set still notices a
    // hang-up. readable may be set as well while unread bytes remain, which is why pump() reads
    // before it looks at broken.
    watches[i].broken = p[i].revents & (POLLHUP | POLLERR | POLLNVAL);
  }
  return n == 0 ? Waited::timed_out : Waited::ready;
}

} // namespace line_io
