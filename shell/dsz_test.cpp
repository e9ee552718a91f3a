// Tests of DSZ through the real velmcmd: files sent by lrzsz over a pty pair and over a
// telnet socket pair to a real rz, byte for byte and promptly, and a receiver that dies.
#include "shell/dsz.h"
#include "shell/velmcmd_testing.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace velmcmd_testing;

constexpr int line_fd_in_child = 10;

// The caller's side of the line: a pty (DSZ gets the master) or a telnet socket pair, and
// a receiver that runs on a socket pair of its own behind a pump, as a terminal program
// would run it (lrzsz flushes its own terminal's output as it ends, which on a pty would
// throw away its final ACK). For telnet the pump undoubles what DSZ sends (noting any IAC
// that is not doubled), doubles what the receiver sends, and starts with a negotiation
// that DSZ must take out of the data. When the receiver ends, the caller hangs up.
struct Caller {
  bool telnet;
  int door_fd = -1;  // DSZ's line
  int line_end = -1; // the caller's end of the line
  int receiver[2];   // [0] the receiver's standard input and output, [1] the pump's
  std::thread pump;
  std::atomic<bool> lone_iac{false};

  explicit Caller(bool telnet_line) : telnet(telnet_line) {
    if (telnet) {
      int pair[2];
      ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
      door_fd = pair[0];
      line_end = pair[1];
    } else {
      door_fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      ::grantpt(door_fd);
      ::unlockpt(door_fd);
      line_end = ::open(::ptsname(door_fd), O_RDWR | O_NOCTTY | O_CLOEXEC);
      termios t;
      ::tcgetattr(line_end, &t);
      ::cfmakeraw(&t);
      ::tcsetattr(line_end, TCSANOW, &t);
    }
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, receiver);
    pump = std::thread([this] { run(); });
  }
  ~Caller() {
    ::shutdown(receiver[1], SHUT_RDWR);
    pump.join();
    for (int fd : {door_fd, receiver[0], receiver[1]})
      if (fd >= 0)
        ::close(fd);
  }
  // Once DSZ has its copy of the line, the test lets go of its own.
  void door_has_line() {
    ::close(door_fd);
    door_fd = -1;
  }
  void receiver_started() {
    ::close(receiver[0]);
    receiver[0] = -1;
  }

  static bool send_all(int fd, const std::string &s) {
    std::size_t done = 0;
    while (done < s.size()) {
      // A peer that has gone must fail the write, not kill the test with SIGPIPE.
      ssize_t n = ::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
      if (n < 0 && errno == ENOTSOCK)
        n = ::write(fd, s.data() + done, s.size() - done);
      if (n <= 0)
        return false;
      done += std::size_t(n);
    }
    return true;
  }
  std::string from_door(const char *buf, ssize_t n, bool &iac) {
    if (!telnet)
      return std::string(buf, std::size_t(n));
    std::string data;
    for (ssize_t i = 0; i < n; ++i) {
      unsigned char b = std::uint8_t(buf[i]);
      if (iac) {
        if (b != 0xFF)
          lone_iac = true;
        data += char(b);
        iac = false;
      } else if (b == 0xFF) {
        iac = true;
      } else {
        data += char(b);
      }
    }
    return data;
  }
  std::string to_door(const char *buf, ssize_t n) {
    std::string data;
    for (ssize_t i = 0; i < n; ++i) {
      data += buf[i];
      if (telnet && std::uint8_t(buf[i]) == 0xFF)
        data += buf[i];
    }
    return data;
  }
  void run() {
    if (telnet)
      send_all(line_end, std::string("\xff\xfd\x00\xff\xfb\x01", 6)); // DO BINARY, WILL ECHO
    bool iac = false;
    bool door_gone = false; // the door hung up: what the receiver still says goes nowhere
    for (;;) {
      pollfd p[2] = {{door_gone ? -1 : line_end, POLLIN, 0}, {receiver[1], POLLIN, 0}};
      if (::poll(p, 2, -1) < 0)
        break;
      char buf[8192];
      if (p[0].revents) {
        ssize_t n = ::read(line_end, buf, sizeof buf);
        if (n > 0 && !send_all(receiver[1], from_door(buf, n, iac)))
          break;
        if (n <= 0) {
          // As a terminal would, keep taking the receiver's last words (its final
          // acknowledgement may still be on its way) until it ends.
          door_gone = true;
          ::shutdown(receiver[1], SHUT_WR);
        }
      }
      if (p[1].revents) {
        ssize_t n = ::read(receiver[1], buf, sizeof buf);
        if (n <= 0 || (!door_gone && !send_all(line_end, to_door(buf, n))))
          break;
      }
    }
    ::close(line_end); // hang up
    ::shutdown(receiver[1], SHUT_RDWR);
  }
};

struct Protocol {
  const char *dsz_words;             // after the option words
  std::vector<std::string> receiver; // rz and its arguments
};

const Protocol zmodem{"z pb1 sz", {"/usr/bin/rz", "-y"}};
const Protocol xmodem{"sx", {"/usr/bin/rz", "--xmodem", "-y", "CAR1.ZIP"}};
const Protocol xmodem_1k{"sx -k", {"/usr/bin/rz", "--xmodem", "-y", "CAR1.ZIP"}};
const Protocol ymodem{"sb", {"/usr/bin/rz", "--ymodem", "-y"}};

std::string random_bytes(std::size_t n) {
  std::mt19937 gen(42);
  std::string s(n, '\0');
  for (char &c : s)
    c = char(gen());
  return s;
}

Options dsz_options(const std::string &cwd, const Caller &caller) {
  return {.cwd = cwd,
          .env = {{"VELMORAN_LINE_FD", std::to_string(line_fd_in_child)},
                  {"VELMORAN_LINE_KIND", caller.telnet ? "telnet" : "raw"}},
          .pass = {{caller.door_fd, line_fd_in_child}},
          .timeout_ms = 60000};
}

// One transfer: DSZ sends WORK\CAR1.ZIP on the line; rz receives it in RECV.
struct Transfer {
  TempDir dir;
  Result dsz, rz;

  // line: the command line velmcmd runs (by default DSZ with the protocol's words).
  Transfer(const Protocol &p, const std::string &data, bool telnet, std::string line = "") {
    if (line.empty())
      line = std::string("DSZ handshake both pB6144 ") + p.dsz_words + " WORK\\CAR1.ZIP";
    write_file(dir / "WORK/CAR1.ZIP", data);
    write_file(dir / "VELMSZ.BAT", "ECHO OFF\r\n"
                                   "echo *** Function Keys Disabled During DSZ Operation! ***\r\n"
                                   "DSZ handshake both pB6144 " +
                                       std::string(p.dsz_words) +
                                       " WORK\\CAR1.ZIP\r\n"
                                       "ECHO ON\r\n");
    std::filesystem::create_directory(dir / "RECV");
    Caller caller(telnet);
    Running receiver =
        start(p.receiver,
              {.cwd = dir / "RECV", .in_fd = caller.receiver[0], .out_fd = caller.receiver[0]});
    caller.receiver_started();
    Running dsz_run = start({velmcmd_path(), "/C", line}, dsz_options(dir.path, caller));
    caller.door_has_line();
    dsz = finish(dsz_run, 60000);
    rz = finish(receiver, 20000);
    EXPECT_FALSE(caller.lone_iac) << "DSZ sent an IAC that was not doubled";
  }
};

TEST(Dsz, SendsOverAPtyToRealRz) {
  // Xmodem pads its last block, so its files fill whole blocks.
  struct Case {
    const Protocol &p;
    std::size_t size;
  } cases[] = {{zmodem, 150001}, {xmodem, 64 * 1024}, {xmodem_1k, 64 * 1024}, {ymodem, 70001}};
  for (const Case &c : cases) {
    std::string data = random_bytes(c.size);
    Transfer t(c.p, data, false);
    EXPECT_EQ(t.dsz.code, 0) << c.p.dsz_words << ": " << t.dsz.err;
    EXPECT_EQ(t.rz.code, 0) << c.p.dsz_words << ": " << t.rz.err;
    EXPECT_LT(t.dsz.seconds, 15) << c.p.dsz_words;
    EXPECT_TRUE(read_file(t.dir / "RECV/CAR1.ZIP") == data) << c.p.dsz_words;
  }
}

TEST(Dsz, SendsFFBytesOverATelnetLine) {
  for (const Protocol *p : {&zmodem, &xmodem, &xmodem_1k}) {
    std::string data(32 * 1024, '\xff');
    Transfer t(*p, data, true);
    EXPECT_EQ(t.dsz.code, 0) << p->dsz_words << ": " << t.dsz.err;
    EXPECT_LT(t.dsz.seconds, 15) << p->dsz_words;
    EXPECT_TRUE(read_file(t.dir / "RECV/CAR1.ZIP") == data) << p->dsz_words;
  }
}

TEST(Dsz, RunsFromTheDoorsBatchFile) {
  std::string data = random_bytes(20000);
  Transfer t(zmodem, data, false, "VELMSZ.BAT");
  EXPECT_EQ(t.dsz.code, 0) << t.dsz.err;
  EXPECT_NE(t.dsz.out.find("*** Function Keys Disabled During DSZ Operation! ***\n"),
            std::string::npos);
  EXPECT_TRUE(read_file(t.dir / "RECV/CAR1.ZIP") == data);
}

TEST(Dsz, ReceiverKilledMidTransferFailsWithinSeconds) {
  for (bool telnet : {false, true}) {
    TempDir dir;
    write_file(dir / "WORK/CAR1.ZIP", random_bytes(32 << 20));
    std::filesystem::create_directory(dir / "RECV");
    Caller caller(telnet);
    Running receiver =
        start(xmodem.receiver,
              {.cwd = dir / "RECV", .in_fd = caller.receiver[0], .out_fd = caller.receiver[0]});
    caller.receiver_started();
    Running dsz = start({velmcmd_path(), "/C", "DSZ handshake both pB6144 sx WORK\\CAR1.ZIP"},
                        dsz_options(dir.path, caller));
    caller.door_has_line();
    // Wait (with a deadline) until the transfer is under way, then kill the receiver. A
    // file the receiver has not made yet counts as empty (file_size gives -1 for it).
    auto received = [&dir] {
      std::error_code ec;
      const std::uintmax_t n = std::filesystem::file_size(dir / "RECV/CAR1.ZIP", ec);
      return ec ? std::uintmax_t(0) : n;
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (received() < 64 * 1024 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    ASSERT_GE(received(), 64u * 1024) << telnet;
    ::kill(receiver.pid, SIGKILL);
    auto killed = std::chrono::steady_clock::now();
    Result r = finish(dsz, 60000);
    double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
    finish(receiver, 5000);
    EXPECT_NE(r.code, 0) << telnet;
    EXPECT_NE(r.code, -1) << telnet << ": still running at the deadline";
    EXPECT_LT(after, 8) << telnet;
  }
}

TEST(Dsz, RefusesWithoutALineOrWithWrongWords) {
  TempDir dir;
  write_file(dir / "F.ZIP", "x");
  // An open descriptor stands where the line would be, so that only the checks stop DSZ.
  int open_line[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, open_line), 0);
  const std::string line = std::to_string(line_fd_in_child);
  struct Case {
    const char *line;
    std::optional<std::string> fd, kind = "raw";
  } cases[] = {
      {"DSZ handshake both pB6144 sz F.ZIP", std::nullopt},
      {"DSZ handshake both pB6144 sz F.ZIP", ""},
      {"DSZ handshake both pB6144 sz F.ZIP", "not-a-number"},
      {"DSZ handshake both pB6144 sz F.ZIP", "-" + line},
      {"DSZ handshake both pB6144 sz F.ZIP", "77"}, // not an open descriptor
      // 2^32 + 10 must not wrap round to descriptor 10.
      {"DSZ handshake both pB6144 sz F.ZIP", std::to_string((1ull << 32) + line_fd_in_child)},
      {"DSZ handshake both pB6144 sz F.ZIP", line, "modem"},
      {"DSZ handshake both pB6144 sz NOFILE.ZIP", line},
      {"DSZ handshake both pB6144 F.ZIP", line},
      {"DSZ sx A.ZIP F.ZIP", line},
      {"DSZ sz -q F.ZIP", line},
  };
  for (const Case &c : cases) {
    Result r = velmcmd(c.line, {.cwd = dir.path,
                                .env = {{"VELMORAN_LINE_FD", c.fd}, {"VELMORAN_LINE_KIND", c.kind}},
                                .pass = {{open_line[0], line_fd_in_child}},
                                .timeout_ms = 5000});
    EXPECT_EQ(r.code, 1) << c.line << " fd " << c.fd.value_or("unset");
    EXPECT_NE(r.err.find("DSZ: "), std::string::npos) << c.line;
    EXPECT_EQ(r.out, "") << c.line;
  }
  ::close(open_line[0]);
  ::close(open_line[1]);
}

TEST(Dsz, TakesItsWordsInAnyLetterCase) {
  struct Case {
    std::vector<std::string> words;
    dsz::Protocol protocol;
    std::vector<std::string> files;
  } cases[] = {
      {{"handshake", "both", "pB6144", "sx", "F.ZIP"}, dsz::Protocol::xmodem, {"F.ZIP"}},
      {{"HANDSHAKE", "BOTH", "PB6144", "SX", "-K", "F.ZIP"}, dsz::Protocol::xmodem_1k, {"F.ZIP"}},
      {{"handshake", "both", "Pb6144", "Z", "PB1", "Sz", "F.ZIP"},
       dsz::Protocol::zmodem,
       {"F.ZIP"}},
      {{"port", "2", "speed", "19200", "restrict", "sb", "A", "B"},
       dsz::Protocol::ymodem_batch,
       {"A", "B"}},
      {{"pbx", "sz", "F.ZIP"}, dsz::Protocol::none, {}}, // pb takes digits only
  };
  for (const Case &c : cases) {
    dsz::Request r = dsz::parse(c.words);
    EXPECT_EQ(r.protocol, c.protocol) << c.words[2] << ": " << r.error;
    EXPECT_EQ(r.files, c.files) << c.words[2];
  }
}

} // namespace
