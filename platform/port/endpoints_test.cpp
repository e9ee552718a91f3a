// Tests of the real endpoints on real descriptors: a pty pair (raw mode and its restore,
// carrier, hang-up), socket pairs for fd:N and telnet:N, stdio in a child, the opener.
#include "platform/port/endpoints.h"

#include "platform/port/line_restore.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using endpoint::Endpoint;
using endpoint::LineKind;
using endpoints::Charset;

constexpr int deadline_ms = 10000;

// A pty pair: the test plays the caller on the master; the slave's path is the line.
struct Pty {
  int master = -1;
  std::string path;
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master, 0);
    grantpt(master);
    unlockpt(master);
    path = ptsname(master);
  }
  ~Pty() { close_master(); }
  void close_master() {
    if (master >= 0)
      close(master);
    master = -1;
  }
};

// A connected socket pair: [0] becomes the line, [1] is the caller.
struct Pair {
  int fd[2] = {-1, -1};
  explicit Pair(int send_buffer = 0) {
    EXPECT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd));
    if (send_buffer > 0)
      setsockopt(fd[0], SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
  }
  ~Pair() {
    for (int f : fd)
      if (f >= 0)
        close(f);
  }
  std::string name(const char *form) const { return form + std::to_string(fd[0]); }
};

std::unique_ptr<Endpoint> open_line(const std::string &name, Charset charset = Charset::cp437) {
  endpoints::Opened opened = endpoints::open(name, charset);
  EXPECT_TRUE(opened.line) << opened.error;
  return std::move(opened.line);
}

void send_to(int fd, const std::string &bytes) {
  ASSERT_EQ(ssize_t(bytes.size()), write(fd, bytes.data(), bytes.size()));
}

// Reads from fd until want bytes have come, the writer has gone, or the deadline.
std::string read_from(int fd, std::size_t want) {
  std::string got;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
  while (got.size() < want && std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0)
      continue;
    char buffer[4096];
    ssize_t n = read(fd, buffer, std::min(sizeof buffer, want - got.size()));
    if (n <= 0)
      break;
    got.append(buffer, std::size_t(n));
  }
  return got;
}

// Reads from the line until want bytes have come or the deadline.
std::string read_line(Endpoint &line, std::size_t want) {
  std::string got;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
  while (got.size() < want && std::chrono::steady_clock::now() < end) {
    pollfd p{line.wait_fd(), POLLIN, 0};
    poll(&p, 1, 100);
    std::uint8_t buffer[256];
    got.append(reinterpret_cast<char *>(buffer), line.read(buffer, sizeof buffer));
  }
  return got;
}

// What has arrived on fd by now.
std::string read_available(int fd) {
  char buffer[65536];
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0)
    return "";
  ssize_t n = read(fd, buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, std::size_t(n)) : "";
}

// The line reports its carrier gone within the deadline (a carrier found there is
// looked at again only after a moment).
bool carrier_lost_soon(const Endpoint &line) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
  while (line.has_carrier() && std::chrono::steady_clock::now() < end)
    poll(nullptr, 0, 1);
  return !line.has_carrier();
}

// Nothing arrives on fd within a short wait (used after the line answered something else).
bool quiet(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 50) == 0;
}

termios settings_of(int fd) {
  termios t{};
  EXPECT_EQ(0, tcgetattr(fd, &t));
  return t;
}

void expect_same_settings(const termios &a, const termios &b) {
  EXPECT_EQ(a.c_iflag, b.c_iflag);
  EXPECT_EQ(a.c_oflag, b.c_oflag);
  EXPECT_EQ(a.c_lflag, b.c_lflag);
  EXPECT_EQ(a.c_cflag, b.c_cflag);
  EXPECT_EQ(cfgetospeed(&a), cfgetospeed(&b));
}

// The pty line's own settings are looked at through a second descriptor on the slave.
struct PtyLine : Pty {
  int watch = -1;
  termios before{};
  PtyLine() {
    watch = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(watch, 0);
    termios t = settings_of(watch);
    cfsetspeed(&t, B2400); // the board's speed, which the door must keep
    tcsetattr(watch, TCSANOW, &t);
    before = settings_of(watch);
  }
  ~PtyLine() { close(watch); }
};

TEST(PtyEndpoint, RawModeKeepsSpeedAndComesBack) {
  PtyLine pty;
  {
    auto line = open_line(pty.path);
    ASSERT_TRUE(line);
    termios during = settings_of(pty.watch);
    EXPECT_FALSE(during.c_lflag & (ECHO | ICANON | ISIG | IEXTEN));
    EXPECT_FALSE(during.c_iflag & (IXON | ICRNL | ISTRIP));
    EXPECT_FALSE(during.c_oflag & OPOST);
    EXPECT_EQ(pty.before.c_cflag, during.c_cflag); // speed, word length and parity kept
    EXPECT_EQ(B2400, cfgetospeed(&during));

    line_restore::restore_all(); // the fault path: settings back while the line is open
    expect_same_settings(pty.before, settings_of(pty.watch));
  }
  expect_same_settings(pty.before, settings_of(pty.watch)); // and at the end of the line

  auto line = open_line(pty.path);
  line->hang_up(); // a pty is hung up by closing it, its settings given back first
  EXPECT_FALSE(line->has_carrier());
  EXPECT_EQ(-1, line->wait_fd());
  EXPECT_EQ(-1, line->hand_over());
  expect_same_settings(pty.before, settings_of(pty.watch));
}

TEST(PtyEndpoint, BytesBothWaysAndCarrierUntilTheOtherSideCloses) {
  PtyLine pty;
  auto line = open_line(pty.path);
  ASSERT_TRUE(line);
  EXPECT_EQ(LineKind::raw, line->kind());
  EXPECT_GE(line->hand_over(), 0);
  EXPECT_TRUE(line->has_carrier()); // a pty answers no modem status: the other side is there

  line->write("hello\n\xc9");
  EXPECT_TRUE(line->flush());
  EXPECT_EQ("hello\n\xc9", read_from(pty.master, 7)); // no output processing
  send_to(pty.master, "a\r\x13\x03\xff");
  EXPECT_EQ("a\r\x13\x03\xff", read_line(*line, 5)); // Ctrl-S and Ctrl-C are data
  line->raise_dtr();                                 // nothing on a pty
  EXPECT_TRUE(line->has_carrier());

  pty.close_master();
  EXPECT_TRUE(carrier_lost_soon(*line));
  std::uint8_t b;
  EXPECT_EQ(0u, line->read(&b, 1));
  EXPECT_EQ(3u, line->write_some("bye")); // taken and dropped, never waited on
  EXPECT_FALSE(line->wait_writable(0));
}

TEST(SocketEndpoint, RawDescriptorCarrierAndHangUp) {
  Pair pair;
  const int flags = fcntl(pair.fd[0], F_GETFL);
  auto line = open_line(pair.name("fd:"));
  ASSERT_TRUE(line);
  EXPECT_EQ(LineKind::raw, line->kind());
  EXPECT_EQ(pair.fd[0], line->hand_over());
  EXPECT_EQ(pair.fd[0], line->wait_fd());
  EXPECT_EQ(flags, fcntl(pair.fd[0], F_GETFL)); // a shared socket keeps its flags

  line->write(std::string("x\xff\r\0", 4));
  EXPECT_TRUE(line->flush());
  EXPECT_EQ(std::string("x\xff\r\0", 4), read_from(pair.fd[1], 4));
  send_to(pair.fd[1], std::string("\xff\xfd\x01\r\n", 5));
  EXPECT_EQ(std::string("\xff\xfd\x01\r\n", 5), read_line(*line, 5));
  std::uint8_t b;
  EXPECT_EQ(0u, line->read(&b, 1)); // nothing more yet
  EXPECT_TRUE(line->has_carrier());

  line->hang_up();
  EXPECT_FALSE(line->has_carrier());
  EXPECT_EQ("", read_from(pair.fd[1], 1)); // the caller sees the end
}

TEST(SocketEndpoint, CallerGoneIsCarrierLossWithoutSigpipe) {
  Pair pair;
  auto line = open_line(pair.name("fd:"));
  ASSERT_TRUE(line);
  close(pair.fd[1]);
  pair.fd[1] = -1;
  EXPECT_FALSE(line->has_carrier());

  Pair other; // the same found by writing alone: the write reports it, no signal
  auto second = open_line(other.name("fd:"));
  close(other.fd[1]);
  other.fd[1] = -1;
  second->write(std::string(100000, 'x'));
  EXPECT_FALSE(second->has_carrier());
}

TEST(SocketEndpoint, FullLineTakesWhatFitsAndIsWaitedOn) {
  Pair pair(4096);
  auto line = open_line(pair.name("fd:"));
  ASSERT_TRUE(line);
  std::string text;
  for (int i = 0; i < 200000; ++i)
    text += char('a' + i % 26);

  std::size_t taken = line->write_some(text);
  ASSERT_LT(taken, text.size());
  EXPECT_EQ(0u, line->write_some(std::string_view(text).substr(taken)));
  EXPECT_FALSE(line->wait_writable(0)); // full: the deadline passes

  std::string got;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
  while (got.size() < text.size() && std::chrono::steady_clock::now() < end) {
    if (taken < text.size() && line->wait_writable(100))
      taken += line->write_some(std::string_view(text).substr(taken));
    else if (taken == text.size())
      line->flush();
    got += read_available(pair.fd[1]);
  }
  EXPECT_TRUE(line->flush());
  EXPECT_EQ(text.size(), got.size());
  EXPECT_TRUE(text == got); // in order, nothing lost or doubled
}

// Sends are gathered and reach the line in large writes: small ones wait for a flush,
// a gathering that fills goes out by itself, and nothing is lost or reordered.
TEST(SocketEndpoint, WritesAreGatheredUntilAFlushOrAFullGathering) {
  Pair pair;
  auto line = open_line(pair.name("fd:"));
  ASSERT_TRUE(line);
  for (int i = 0; i < 100; ++i)
    line->write("line of text\r\n");
  EXPECT_TRUE(quiet(pair.fd[1]));
  EXPECT_TRUE(line->flush());
  std::string expected;
  for (int i = 0; i < 100; ++i)
    expected += "line of text\r\n";
  EXPECT_EQ(expected, read_from(pair.fd[1], expected.size()));

  std::string text;
  for (int i = 0; i < 40000; ++i)
    text += char('a' + i % 26);
  line->write(text);
  std::string got = read_available(pair.fd[1]);
  EXPECT_GE(got.size(), 16384u); // without a flush: the full gatherings went out
  EXPECT_TRUE(line->flush());
  got += read_from(pair.fd[1], text.size() - got.size());
  EXPECT_TRUE(got == text);
}

// A long display on a line that takes little at a time: what the endpoint's sender
// writes meanwhile arrives whole and in order, and a caller who goes away is found.
TEST(SocketEndpoint, ALongDisplayArrivesInOrderAndAGoneCallerIsFound) {
  Pair pair(4096);
  auto line = open_line(pair.name("fd:"));
  ASSERT_TRUE(line);
  std::string text;
  for (int i = 0; text.size() < 1024 * 1024; ++i)
    text += "line " + std::to_string(i) + " of the display\r\n";
  std::string got;
  std::thread caller([&] { got = read_from(pair.fd[1], text.size()); });
  for (std::size_t at = 0; at < text.size(); at += 23)
    line->write(std::string_view(text).substr(at, 23));
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
  while (!line->flush() && std::chrono::steady_clock::now() < end)
    line->wait_writable(100);
  caller.join();
  EXPECT_EQ(text.size(), got.size());
  EXPECT_TRUE(text == got);

  close(pair.fd[1]);
  pair.fd[1] = -1;
  end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
  while (line->has_carrier() && std::chrono::steady_clock::now() < end)
    line->write(text.substr(0, 4096));
  EXPECT_FALSE(line->has_carrier());
}

TEST(TelnetEndpoint, EscapesAnswersOnceAndMakesEnterOneCR) {
  Pair pair;
  auto line = open_line(pair.name("telnet:"));
  ASSERT_TRUE(line);
  EXPECT_EQ(LineKind::telnet, line->kind());
  EXPECT_STREQ("telnet", endpoint::kind_name(line->kind()));
  EXPECT_EQ(pair.fd[0], line->hand_over());
  // The door speaks first: it will echo and suppress go-ahead.
  EXPECT_EQ("\xff\xfb\x01\xff\xfb\x03", read_from(pair.fd[1], 6));

  line->write("a\xff"
              "b");
  EXPECT_TRUE(line->flush());
  EXPECT_EQ("a\xff\xff"
            "b",
            read_from(pair.fd[1], 4));

  const std::string typed = std::string("x\xff\xfd\x01\r\0", 6) + "\xff\xfd\x18y\r\n" +
                            std::string("\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0", 9) + "\xff\xff" +
                            "z";
  send_to(pair.fd[1], typed);
  EXPECT_EQ("x\ry\r\xffz", read_line(*line, 6));
  // DO ECHO agrees with the door's offer and is not answered again; TTYPE is refused.
  EXPECT_EQ("\xff\xfc\x18", read_from(pair.fd[1], 3));

  std::string storm;
  for (int i = 0; i < 200; ++i)
    storm += "\xff\xfd\x01\xff\xfd\x18"; // the same asks again: already answered
  send_to(pair.fd[1], storm + "k");
  EXPECT_EQ("k", read_line(*line, 1));
  EXPECT_TRUE(quiet(pair.fd[1]));
}

TEST(Utf8Endpoint, GlyphsOutAndSplitSequencesIn) {
  Pair pair;
  auto line = open_line(pair.name("telnet:"), Charset::utf8);
  ASSERT_TRUE(line);
  EXPECT_EQ("\xff\xfb\x01\xff\xfb\x03", read_from(pair.fd[1], 6)); // the door's offer
  line->write("\xc9\xcd\xbb\r\n");
  EXPECT_TRUE(line->flush());
  EXPECT_EQ("\u2554\u2550\u2557\r\n", read_from(pair.fd[1], 11));

  send_to(pair.fd[1], "a\xe2\x95");
  EXPECT_EQ("a", read_line(*line, 1));
  send_to(pair.fd[1], "\x94\xc3\xa9");
  EXPECT_EQ("\xc9\x82", read_line(*line, 2));
}

// The BIOS driver's way: bytes asked for one at a time (each read gives at most one) until
// want have come or the deadline.
std::string read_one_by_one(Endpoint &line, std::size_t want) {
  std::string got;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
  while (got.size() < want && std::chrono::steady_clock::now() < end) {
    std::uint8_t buffer[8] = {};
    const std::size_t n = line.read(buffer, 1);
    EXPECT_LE(n, 1u);
    if (n == 0) {
      pollfd p{line.wait_fd(), POLLIN, 0};
      poll(&p, 1, 100);
    }
    got.append(reinterpret_cast<char *>(buffer), std::min<std::size_t>(n, 1));
  }
  return got;
}

// The line is read a block at a time and handed on as the driver asks: a UTF-8 sequence
// split between the caller's sends or between the endpoint's own blocks still decodes,
// IAC IAC split likewise is one 0xFF, and a sequence broken off gives its '?'s one at a
// time, never more bytes than were asked for.
TEST(Utf8Endpoint, SplitSequencesAcrossBlocksHandedOnOneByOne) {
  Pair pair;
  auto line = open_line(pair.name("telnet:"), Charset::utf8);
  ASSERT_TRUE(line);
  EXPECT_EQ("\xff\xfb\x01\xff\xfb\x03", read_from(pair.fd[1], 6)); // the door's offer
  send_to(pair.fd[1], "a\xe2\x95");
  EXPECT_EQ("a", read_one_by_one(*line, 1));
  send_to(pair.fd[1], "\x94\xff");
  EXPECT_EQ("\xc9", read_one_by_one(*line, 1));
  // The second half of IAC IAC (0xFF is no UTF-8: '?'), then a sequence cut short by 'b'.
  send_to(pair.fd[1], "\xff\xe2\x95"
                      "b");
  EXPECT_EQ("???b", read_one_by_one(*line, 4));
  // The endpoint's block ends inside the sequence.
  send_to(pair.fd[1], std::string(4095, 'x') + "\xe2\x95\x94y");
  EXPECT_EQ(std::string(4095, 'x') + "\xc9y", read_one_by_one(*line, 4097));
  EXPECT_EQ(0u, line->buffered());
}

// The child's checks, as exit codes: 0 when all held.
int stdio_child(int master, int slave, bool hang_up_itself) {
  close(master); // the caller's side is the parent's alone
  if (dup2(slave, 0) < 0 || dup2(slave, 1) < 0)
    return 10;
  close(slave);
  endpoints::Opened opened = endpoints::open("stdio", Charset::cp437);
  if (!opened.line)
    return 11;
  Endpoint &line = *opened.line;
  if (line.hand_over() != 0 || line.wait_fd() != 0 || !line.has_carrier())
    return 12;
  if (settings_of(0).c_lflag & (ECHO | ICANON))
    return 13;
  line.write("R"); // raw now: what the caller types is no longer echoed by the kernel
  line.flush();
  std::string got = read_line(line, 1);
  if (got != "q")
    return 14;
  line.write("Q");
  line.flush();
  if (hang_up_itself) {
    line.hang_up();
    struct stat in {
    }, null{};
    if (fstat(0, &in) != 0 || stat("/dev/null", &null) != 0 || in.st_rdev != null.st_rdev ||
        fstat(1, &in) != 0 || in.st_rdev != null.st_rdev || line.has_carrier())
      return 15;
    return 0;
  }
  pollfd p{0, POLLIN, 0};
  if (poll(&p, 1, deadline_ms) <= 0 || !carrier_lost_soon(line))
    return 16; // the caller's side closed: carrier lost
  return 0;
}

int run_stdio_child(bool hang_up_itself, Pty &pty) {
  int slave = ::open(pty.path.c_str(), O_RDWR | O_NOCTTY);
  EXPECT_GE(slave, 0);
  pid_t pid = fork();
  if (pid == 0)
    _exit(stdio_child(pty.master, slave, hang_up_itself));
  close(slave);
  EXPECT_EQ("R", read_from(pty.master, 1));
  send_to(pty.master, "q");
  EXPECT_EQ("Q", read_from(pty.master, 1));
  if (hang_up_itself)
    EXPECT_EQ("", read_from(pty.master, 1)); // the line closed under the caller
  else
    pty.close_master();
  int status = 0;
  EXPECT_EQ(pid, waitpid(pid, &status, 0));
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(StdioEndpoint, CarrierLostWhenTheCallerCloses) {
  Pty pty;
  EXPECT_EQ(0, run_stdio_child(false, pty));
}

TEST(StdioEndpoint, HangUpClosesTheLineAndKeepsTheNumbers) {
  Pty pty;
  EXPECT_EQ(0, run_stdio_child(true, pty));
}

TEST(Opener, RefusesWithAClearError) {
  Pair pair;
  const int closed = dup(pair.fd[0]);
  close(closed);
  const test_support::ScratchDir scratch("velmoran-endpoint");
  ASSERT_FALSE(scratch.root.empty());
  const std::string plain = scratch.path("plain");
  close(::open(plain.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));

  struct Case {
    std::string name, error_part;
  };
  const Case cases[] = {
      {"fd:" + std::to_string(closed), "is not open"},
      {"telnet:" + std::to_string(closed), "is not open"},
      {scratch.path("missing"), "cannot open"},
      {plain, "is not a terminal"},
      {"COM1", "fd:N or telnet:N"},
  };
  for (const Case &c : cases) {
    endpoints::Opened opened = endpoints::open(c.name, Charset::cp437);
    EXPECT_FALSE(opened.line) << c.name;
    EXPECT_NE(std::string::npos, opened.error.find(c.error_part)) << c.name << ": " << opened.error;
  }
}

TEST(Opener, ComPortFromTheEnvironment) {
  Pair pair;
  setenv("VELMORAN_COM2", pair.name("telnet:").c_str(), 1);
  setenv("VELMORAN_CHARSET", "utf8", 1);
  endpoints::Opened opened = endpoints::open_com_port(2);
  ASSERT_TRUE(opened.line) << opened.error;
  EXPECT_EQ(LineKind::telnet, opened.line->kind());
  EXPECT_EQ("\xff\xfb\x01\xff\xfb\x03", read_from(pair.fd[1], 6)); // the door's offer
  opened.line->write("\xdb");
  EXPECT_TRUE(opened.line->flush());
  EXPECT_EQ("\u2588", read_from(pair.fd[1], 3));

  setenv("VELMORAN_CHARSET", "latin1", 1);
  opened = endpoints::open_com_port(2);
  EXPECT_FALSE(opened.line);
  EXPECT_NE(std::string::npos, opened.error.find("VELMORAN_CHARSET")) << opened.error;
  unsetenv("VELMORAN_CHARSET");

  setenv("VELMORAN_COM2", "fd:x", 1);
  opened = endpoints::open_com_port(2);
  EXPECT_FALSE(opened.line);
  EXPECT_EQ(0u, opened.error.find("VELMORAN_COM2: ")) << opened.error;
  unsetenv("VELMORAN_COM2");
  EXPECT_FALSE(endpoints::open_com_port(0).line);
}

} // namespace
