// The caller's real line: one endpoint over a read and a write descriptor (the same one
// but for stdio), with raw mode, carrier, hang-up, its kind's codec stack and a sender.
#include "platform/port/endpoints.h"

#include "platform/port/line_io.h"
#include "platform/port/line_kinds.h"
#include "platform/port/line_name.h"
#include "platform/port/line_restore.h"
#include "platform/port/line_sender.h"
#include "platform/process/signals.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace endpoints {

namespace {

using endpoint::LineKind;

// Output is translated in pieces of this size (telnet doubling and UTF-8 grow each one).
// Synchronous sends are gathered in the sender's queue, which goes out once it holds a
// gathering's worth and at every flush (the port flushes before it waits for anything).
// A serial line gathers nothing and has no sender: at its speed what is gathered would
// be seconds of output that a caller's Ctrl-S or Ctrl-K could no longer stop.
constexpr std::size_t piece_size = 512;
using endpoint::write_idle_waits;
using endpoint::write_wait_ms;
// The caller's bytes are read from the line in blocks of this size into the endpoint's
// own buffer and handed on from there as the port asks for them.
constexpr std::size_t read_block = 4096;

// While a line's carrier is there it is looked at again (a poll or the modem status
// request) only after this long: a display asks with every line it sends. A line found
// gone stays gone, and a read or write that fails finds it at once.
constexpr std::int64_t carrier_look_ns = 1000000;

// The coarse clock is enough for that (a few milliseconds at worst) and costs next to
// nothing to read.
std::int64_t monotonic_ns() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// How a line is hung up when it is not a serial line.
enum class HangUp {
  close_fd, // a device the endpoint opened, or an inherited descriptor that is no socket
  shutdown, // an inherited socket: both ways shut, the descriptor stays
  stdio,    // standard input and output: shut when a socket, then put on /dev/null
};

// Raw mode that leaves the control flags (speed, word length, parity, modem control)
// as the board set them: 8 bits through, no echo, no signals, no flow control by the
// kernel (the door's pause character is its own), no output processing.
void make_raw(termios &t) {
  t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  t.c_oflag &= ~tcflag_t(OPOST);
  t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
}

bool is_socket(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool is_open(int fd) {
  return fd >= 0 && ::fcntl(fd, F_GETFD) >= 0;
}

bool would_block(int error) {
  return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

std::string system_error(const std::string &what) {
  return what + ": " + std::strerror(errno);
}

// Makes fd the line's: its settings kept for the way back, raw mode on a terminal, and
// non-blocking unless it is a socket (sockets are asked per call, so the descriptor a
// listener or the board shares with us keeps its flags).
bool take_over(int fd, bool socket, std::string &error) {
  if (!line_restore::save(fd)) {
    error = "too many lines open at once";
    return false;
  }
  termios t{};
  if (::tcgetattr(fd, &t) == 0) {
    make_raw(t);
    ::tcsetattr(fd, TCSANOW, &t);
  }
  if (!socket) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
      ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  }
  return true;
}

// A serial line is a terminal that answers the modem status request; a pty does not.
bool answers_modem_lines(int fd) {
  int bits = 0;
  return ::isatty(fd) && ::ioctl(fd, TIOCMGET, &bits) == 0;
}

struct DescriptorLine final : endpoint::Endpoint {
  int in_fd = -1, out_fd = -1;
  bool in_socket = false, out_socket = false;
  bool serial = false;
  HangUp hang = HangUp::close_fd;
  bool owned = false; // the endpoint opened in_fd and closes it
  LineKind line_kind = LineKind::raw;
  line_kinds::Stack stack; // the kind's codecs and UTF-8, the one next to the line first
  std::string held;        // a serial line's translated output not yet on the line
  std::string inbox;       // the caller's bytes read and decoded, from inbox_at on not handed on
  std::size_t inbox_at = 0;
  mutable bool gone = false;
  mutable std::int64_t carrier_seen_ns = -1; // when the carrier was last found there
  // The thread that puts the output on the line, with the one queue between the port and
  // it (not on a serial line, whose output goes out as it is sent); started when the line
  // opens, stopped while the line is handed to another program, hung up or let go.
  std::unique_ptr<line_sender::Sender> sender;
  bool handed = false; // with another program: the sender starts again at the next send

  ~DescriptorLine() override { let_go(); }

  // Whether the line is gone, counting a write of the sender's that failed.
  bool found_gone() const {
    if (sender && sender->lost())
      gone = true;
    return gone;
  }

  // Output that goes out as it is: no codec translates it.
  bool plain() const { return stack.empty(); }

  void start_sender() {
    if (!sender && !serial && !gone && out_fd >= 0)
      sender = std::make_unique<line_sender::Sender>(out_fd, out_socket);
  }

  void stop_sender() {
    found_gone();
    sender.reset();
  }

  // The door sends again after another program had the line.
  void take_back() {
    if (!handed)
      return;
    handed = false;
    start_sender();
  }

  // Gives the descriptors their settings back and closes what the endpoint opened.
  void let_go() {
    stop_sender();
    if (in_fd < 0)
      return;
    line_restore::restore(in_fd);
    if (out_fd != in_fd)
      line_restore::restore(out_fd);
    if (owned)
      ::close(in_fd);
  }

  // A serial line's held output onto the line as far as it takes it now: true when none
  // is held any more.
  bool push_held() {
    while (!held.empty() && !gone) {
      const long n = line_io::put(out_fd, out_socket, held);
      if (n > 0)
        held.erase(0, std::size_t(n));
      else if (n < 0 && errno == EINTR)
        continue;
      else if (n == 0 || would_block(errno))
        return false; // the kernel's buffer is full
      else
        gone = true; // EPIPE, EIO, ECONNRESET: the other side has gone
    }
    if (gone)
      held.clear();
    return !gone;
  }

  // What waits onto the line as far as it takes it now (the sender's queue, a serial
  // line's held bytes): true when nothing waits any more.
  bool push() {
    if (!sender)
      return push_held() || gone;
    const bool out = sender->push_now();
    return found_gone() || out;
  }

  // Takes bytes ready for the line: queued for the sender and written once a gathering's
  // worth waits (the sender's thread writing what the line does not take then), or on a
  // serial line written with what the line does not take held.
  // False when there is no room now (the queue is full, a serial line still holds bytes)
  // unless always.
  bool put(std::string_view bytes, bool always = false) {
    if (!sender) {
      if (!push_held() && !always)
        return gone;
      held.append(bytes);
      push_held();
      return true;
    }
    return sender->hand(bytes, always) || found_gone();
  }

  // How much of a text goes through put at a time: untranslated text for the sender in
  // large pieces (the usual text of a display is one), anything else a few hundred bytes.
  std::size_t piece_step() const {
    return plain() && sender ? line_sender::gather_limit : piece_size;
  }

  // A piece of the door's output through the stack and into put.
  bool put_piece(std::string_view piece) {
    return plain() ? put(piece) : put(line_kinds::encode(stack, piece));
  }

  // One read of the line into the (handed-on) inbox, decoded: false when nothing came.
  // Telnet commands and split sequences are kept in the codecs between blocks.
  bool fill_inbox() {
    char block[read_block];
    const ssize_t n = in_socket ? ::recv(in_fd, block, sizeof block, MSG_DONTWAIT)
                                : ::read(in_fd, block, sizeof block);
    if (n <= 0) {
      if (n == 0 || !would_block(errno))
        gone = true; // end of file, EIO on a pty whose master closed, a reset socket
      return false;
    }
    inbox_at = 0;
    if (plain()) {
      inbox.assign(block, std::size_t(n));
      return true;
    }
    std::string replies;
    inbox = line_kinds::decode(stack, std::string_view(block, std::size_t(n)), replies);
    if (!replies.empty() && !gone && out_fd >= 0) {
      put(replies, true); // answers go out before any later output
      push();
    }
    return true;
  }

  std::size_t buffered() const override { return inbox.size() - inbox_at; }

  std::size_t read(std::uint8_t *into, std::size_t max) override {
    if (in_fd < 0 || max == 0)
      return 0;
    // A block of nothing but telnet commands or a sequence's first bytes gives no byte:
    // the line is read again.
    while (buffered() == 0)
      if (gone || !fill_inbox())
        return 0;
    const std::size_t n = std::min(max, buffered());
    std::memcpy(into, inbox.data() + inbox_at, n);
    inbox_at += n;
    return n;
  }

  // The queued sends of the port's interrupt-style driver: what the line takes now, with
  // at most one translated piece held back.
  std::size_t write_some(std::string_view bytes) override {
    if (gone || out_fd < 0)
      return bytes.size();
    take_back();
    std::size_t taken = 0;
    const std::size_t step = piece_step();
    while (taken < bytes.size() && push()) {
      std::string_view piece = bytes.substr(taken, step);
      put_piece(piece);
      taken += piece.size();
    }
    return found_gone() ? bytes.size() : taken;
  }

  // What write takes now without waiting: the sender's room, a quarter of it for a translating
  // stack (a character may grow to three bytes and more); a serial line's driver says
  // nothing (its output is written as it is sent).
  std::size_t send_room() override {
    if (gone || out_fd < 0)
      return line_sender::gather_limit; // taken and dropped
    take_back();
    if (!sender)
      return 0;
    const std::size_t room = sender->room();
    return plain() ? room : room / 4;
  }

  // Every byte is taken: gathered in the sender's queue while there is room, waited for
  // while the line takes nothing.
  void write(std::string_view bytes) override {
    if (gone || out_fd < 0)
      return;
    take_back();
    const std::size_t step = piece_step();
    std::size_t done = 0;
    int idle = 0;
    while (done < bytes.size() && !found_gone()) {
      std::string_view piece = bytes.substr(done, step);
      if (put_piece(piece)) {
        done += piece.size();
        idle = 0;
        continue;
      }
      signals::run_handler_requests(); // a request a signal left must not wait on the line
      if (!wait_line(write_wait_ms, true) && ++idle >= write_idle_waits)
        return; // a line that takes nothing for this long is given up
    }
  }

  // True once nothing waits, neither here nor in the sender's queue: what waits is
  // written here and now, as far as the line takes it.
  bool flush() override {
    if (out_fd < 0 || gone)
      return true;
    take_back();
    return push();
  }

  bool wait_writable(int ms) override { return wait_line(ms, false); }
  // Without the sender (a serial line) send_room never has room: nothing to wait for.
  bool wait_room(int ms) override { return sender && wait_line(ms, true); }

  // Waits up to ms for the line to take bytes: with the sender writing, until its queue
  // is empty (for_room: has room for more gatherings).
  bool wait_line(int ms, bool for_room) {
    if (gone || out_fd < 0)
      return false;
    if (sender && sender->releasing()) {
      const bool moved = sender->wait_progress(ms, for_room);
      return !found_gone() && moved;
    }
    pollfd p{out_fd, POLLOUT, 0};
    if (::poll(&p, 1, ms) <= 0)
      return false; // the time passed, or a signal came: the caller looks again
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
      gone = true;
      return false;
    }
    return p.revents & POLLOUT;
  }

  int wait_fd() const override { return in_fd; }

  bool broken(int fd, bool socket) const {
    pollfd p{fd, short(socket ? POLLRDHUP : 0), 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL | POLLRDHUP));
  }

  bool has_carrier() const override {
    if (found_gone() || in_fd < 0)
      return false;
    const std::int64_t now = monotonic_ns();
    if (carrier_seen_ns >= 0 && now - carrier_seen_ns < carrier_look_ns)
      return true;
    bool there = false;
    if (serial) {
      int bits = 0;
      if (::ioctl(in_fd, TIOCMGET, &bits) != 0)
        gone = true;
      there = !gone && (bits & TIOCM_CAR);
    } else {
      if (broken(in_fd, in_socket) || (out_fd != in_fd && broken(out_fd, false)))
        gone = true;
      there = !gone;
    }
    carrier_seen_ns = there ? now : -1;
    return there;
  }

  void hang_up() override {
    if (serial) {
      int dtr = TIOCM_DTR;
      ::ioctl(in_fd, TIOCMBIC, &dtr);
      return;
    }
    if (in_fd < 0)
      return;
    held.clear();
    inbox.clear();
    inbox_at = 0;
    stop_sender();
    handed = false;
    switch (hang) {
    case HangUp::shutdown:
      ::shutdown(in_fd, SHUT_RDWR);
      let_go();
      break;
    case HangUp::close_fd:
      let_go();
      if (!owned)
        ::close(in_fd);
      in_fd = out_fd = -1;
      break;
    case HangUp::stdio: {
      if (in_socket)
        ::shutdown(in_fd, SHUT_RDWR);
      let_go();
      // The numbers stay taken, so nothing opened later becomes standard input or output.
      int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
      if (null_fd >= 0) {
        ::dup2(null_fd, 0);
        ::dup2(null_fd, 1);
        ::close(null_fd);
      }
      in_fd = out_fd = -1;
      break;
    }
    }
    gone = true;
  }

  void raise_dtr() override {
    if (!serial)
      return;
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(in_fd, TIOCMBIS, &lines);
  }

  // The program handed the line writes on it alone: the sender stops first (what it
  // still held was given up by the flush before).
  int hand_over() override {
    stop_sender();
    handed = true;
    if (in_fd < 0 || gone)
      return -1;
    if (in_fd == out_fd)
      return in_fd;
    // stdio: standard input carries both ways when it was opened for both.
    const int flags = ::fcntl(in_fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) == O_RDWR ? in_fd : -1;
  }

  LineKind kind() const override { return line_kind; }
};

Opened refuse(std::string error) {
  return Opened{nullptr, std::move(error)};
}

} // namespace

bool parse_charset(std::string_view text, Charset &charset) {
  struct Name {
    std::string_view name;
    Charset charset;
  };
  constexpr Name names[] = {{"cp437", Charset::cp437}, {"utf8", Charset::utf8}};
  for (const Name &n : names)
    if (text == n.name) {
      charset = n.charset;
      return true;
    }
  return false;
}

Opened open(std::string_view name, Charset charset) {
  const line_name::Parsed parsed = line_name::parse(name);
  if (parsed.form == line_name::Form::none)
    return refuse(parsed.error);

  auto line = std::make_unique<DescriptorLine>();
  std::string error;
  switch (parsed.form) {
  case line_name::Form::none:
    break;
  case line_name::Form::device: {
    // Non-blocking, so that a serial port without carrier opens at once.
    int fd = ::open(parsed.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
      return refuse(system_error("cannot open " + parsed.path));
    if (!::isatty(fd)) {
      ::close(fd);
      return refuse(parsed.path + " is not a terminal (a serial port or a pty)");
    }
    line->in_fd = line->out_fd = fd;
    line->owned = true;
    break;
  }
  case line_name::Form::stdio:
    if (!is_open(0) || !is_open(1))
      return refuse("stdio: standard input or output is not open");
    line->in_fd = 0;
    line->out_fd = 1;
    line->hang = HangUp::stdio;
    break;
  case line_name::Form::descriptor:
    if (!is_open(parsed.fd))
      return refuse(std::string(name) + ": descriptor " + std::to_string(parsed.fd) +
                    " is not open");
    line->in_fd = line->out_fd = parsed.fd;
    line->line_kind = parsed.kind;
    break;
  }
  line->in_socket = is_socket(line->in_fd);
  line->out_socket = is_socket(line->out_fd);
  if (line->hang == HangUp::close_fd && !line->owned && line->in_socket)
    line->hang = HangUp::shutdown;
  const int in_fd = line->in_fd, out_fd = line->out_fd;
  if (!take_over(in_fd, line->in_socket, error) ||
      (out_fd != in_fd && !take_over(out_fd, line->out_socket, error))) {
    line_restore::restore(in_fd);
    if (line->owned)
      ::close(in_fd);
    line->owned = false;
    line->in_fd = line->out_fd = -1;
    return refuse(error);
  }
  line->serial = answers_modem_lines(in_fd);
  line->stack = line_kinds::door_stack(line->line_kind, charset == Charset::utf8);
  line->start_sender();
  const std::string greeting = line_kinds::greeting(line->stack);
  if (!greeting.empty()) {
    line->put(greeting, true);
    line->push();
  }
  return Opened{std::move(line), {}};
}

Opened open_com_port(int n) {
  const std::string variable = "VELMORAN_COM" + std::to_string(n);
  if (n < 1)
    return refuse("COM port " + std::to_string(n) + " has no line");
  const char *set = std::getenv(variable.c_str());
  const std::string name = set ? set : line_name::default_for(n);

  Charset charset = Charset::cp437;
  const char *charset_text = std::getenv("VELMORAN_CHARSET");
  if (charset_text && *charset_text && !parse_charset(charset_text, charset))
    return refuse("VELMORAN_CHARSET \"" + std::string(charset_text) +
                  "\" is neither cp437 nor utf8");

  Opened opened = open(name, charset);
  if (!opened.line)
    opened.error = variable + ": " + opened.error;
  return opened;
}

bool standard_files_named_as_line() {
  // COM1 to COM9: the ports a board's port name can give.
  for (int n = 1; n <= 9; ++n) {
    const char *set = std::getenv(("VELMORAN_COM" + std::to_string(n)).c_str());
    if (!set)
      continue;
    const line_name::Parsed p = line_name::parse(set);
    if (p.form == line_name::Form::stdio ||
        (p.form == line_name::Form::descriptor && (p.fd == 0 || p.fd == 1)))
      return true;
  }
  return false;
}

namespace {

// Whether two descriptors or paths open the same file.
bool same_file(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
bool same_as_descriptor(const struct stat &err, int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && same_file(err, st);
}

} // namespace

bool standard_error_is_a_line() {
  struct stat err {};
  if (fstat(2, &err) != 0)
    return true;
  for (int n = 1; n <= 9; ++n) {
    const char *set = std::getenv(("VELMORAN_COM" + std::to_string(n)).c_str());
    if (!set)
      continue;
    const line_name::Parsed p = line_name::parse(set);
    struct stat st {};
    // A caller on standard input and output (an ssh login) gets standard error too,
    // through the same pty or as ssh's own error stream: only a file is the sysop's.
    if ((p.form == line_name::Form::stdio && !S_ISREG(err.st_mode)) ||
        (p.form == line_name::Form::descriptor && same_as_descriptor(err, p.fd)) ||
        (p.form == line_name::Form::device && stat(p.path.c_str(), &st) == 0 && same_file(err, st)))
      return true;
  }
  return false;
}

} // namespace endpoints
