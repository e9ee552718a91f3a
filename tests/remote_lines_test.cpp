// End-to-end tests of the kinds of caller's line: the real door on its own standard input
// and output (a pty, as an ssh login gives it) and on a telnet socket.
#include "tests/remote_door.h"

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>

namespace {

using namespace remote_door;

// The caller's telnet client between the door's socket and the caller's terminal (the
// pty caller's slave): IAC IAC becomes one 0xFF and every command is taken out on the
// way in (the answers counted, never answered again), 0xFF is doubled on the way out.
class TelnetShim {
public:
  TelnetShim(int net, const std::string &terminal) : net_(net) {
    tty_ = open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    tcgetattr(tty_, &t);
    cfmakeraw(&t);
    tcsetattr(tty_, TCSANOW, &t);
    // What a telnet client offers at once: DO ECHO, DO SUPPRESS-GO-AHEAD, WILL
    // TERMINAL-TYPE, WILL NAWS; the door answers each.
    const char offers[] = "\xff\xfd\x01\xff\xfd\x03\xff\xfb\x18\xff\xfb\x1f";
    (void)!send(net_, offers, sizeof offers - 1, MSG_NOSIGNAL);
    if (pipe2(wake_, O_CLOEXEC) == 0)
      thread_ = std::thread([this] { run(); });
  }
  ~TelnetShim() {
    if (thread_.joinable()) {
      (void)!write(wake_[1], "x", 1);
      thread_.join();
    }
    for (int fd : {tty_, wake_[0], wake_[1]})
      if (fd >= 0)
        close(fd);
  }
  int commands() const { return commands_; }
  bool saw_ff() const { return saw_ff_; }

private:
  // Both ways at once, as a client does: what waits for the door's socket is sent as the
  // socket takes it, and the door's output is read meanwhile (a blocking send while the
  // door itself waits to send would hold both sides).
  void run() {
    char buf[4096];
    std::string to_net;
    for (;;) {
      const short tty_events = to_net.size() < (1 << 16) ? POLLIN : 0;
      pollfd p[3] = {{net_, short(POLLIN | (to_net.empty() ? 0 : POLLOUT)), 0},
                     {tty_, tty_events, 0},
                     {wake_[0], POLLIN, 0}};
      if (poll(p, 3, -1) < 0)
        continue;
      if (p[2].revents)
        return;
      if (p[0].revents & POLLIN) {
        const ssize_t n = read(net_, buf, sizeof buf);
        if (n <= 0)
          return;
        const std::string data = decode(std::string_view(buf, std::size_t(n)));
        (void)!write(tty_, data.data(), data.size());
      }
      if (p[0].revents & POLLOUT) {
        const ssize_t w = send(net_, to_net.data(), to_net.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w < 0 && errno != EAGAIN && errno != EINTR)
          return;
        if (w > 0)
          to_net.erase(0, std::size_t(w));
      }
      if (p[1].revents & POLLIN) {
        const ssize_t n = read(tty_, buf, sizeof buf);
        for (ssize_t i = 0; i < n; ++i) {
          to_net += buf[i];
          if (static_cast<unsigned char>(buf[i]) == 0xFF)
            to_net += buf[i];
        }
      }
    }
  }
  std::string decode(std::string_view in) {
    std::string out;
    for (unsigned char c : in) {
      switch (state_) {
      case 0:
        if (c == 0xFF)
          state_ = 1;
        else
          out += char(c);
        break;
      case 1: // after IAC
        if (c == 0xFF) {
          out += char(c);
          saw_ff_ = true;
          state_ = 0;
        } else if (c >= 251 && c <= 254) { // WILL WONT DO DONT: the option follows
          ++commands_;
          state_ = 2;
        } else if (c == 250) { // SB: to IAC SE
          ++commands_;
          state_ = 3;
        } else {
          ++commands_;
          state_ = 0;
        }
        break;
      case 2:
        state_ = 0;
        break;
      case 3:
        if (c == 0xFF)
          state_ = 4;
        break;
      case 4:
        state_ = c == 240 ? 0 : 3;
        break;
      }
    }
    return out;
  }

  int net_, tty_ = -1;
  int wake_[2] = {-1, -1};
  int state_ = 0;
  std::atomic<int> commands_{0};
  std::atomic<bool> saw_ff_{false};
  std::thread thread_;
};

// The door's processor time for the flood below is bounded at 1 s in an optimised build;
// under a sanitizer or without optimisation every byte costs many times as much (the
// fault this guards against cost 37 s in an optimised build).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__OPTIMIZE__)
constexpr double flood_cpu_limit = 20.0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr double flood_cpu_limit = 20.0;
#else
constexpr double flood_cpu_limit = 1.0;
#endif
#else
constexpr double flood_cpu_limit = 1.0;
#endif

// The processor time a process has used so far, all its threads, in seconds.
double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos)
    return -1;
  // After the name: state (field 3) and so on; utime and stime are fields 14 and 15.
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i)
    if (i >= 14)
      ticks += std::stod(field);
  return ticks / double(sysconf(_SC_CLK_TCK));
}

class RemoteLines : public RemoteCaller {
protected:
  // Two megabytes of NUL bytes at the manufacturer list, a key the line editor refuses
  // (and answers) byte by byte: the door gets through them in well under a second of its
  // processor time (it took half a minute when it read and answered each byte with system
  // calls of its own) and then takes the caller's real answer.
  void flood_of_refused_keys_at_a_prompt() {
    answer("Press (Enter)", "\r");
    ASSERT_TRUE(caller.next("Select a number (Q=Exit): ")) << caller.seen();
    const double before = cpu_seconds(door_pid);
    caller.type(std::string(std::size_t(2) << 20, '\0'));
    caller.type("1\r");
    ASSERT_TRUE(caller.next("Camaro", std::chrono::seconds(120)));
    const double used = cpu_seconds(door_pid) - before;
    EXPECT_LT(used, flood_cpu_limit) << "seconds of the door's processor time";
    ASSERT_TRUE(caller.next("Select a number (Q=Exit): "));
    caller.type("Q\r");
    EXPECT_EQ(finish_door(), 0);
  }

  // The door as an ssh login starts a forced command: a session of its own with the
  // pty's slave as its controlling terminal and as standard input, output and error.
  void start_door_on_stdio() {
    test_support::DoorLaunch launch = door_launch(door_env("stdio"));
    launch.line = {.kind = test_support::LineKind::stdio, .device = caller.slave_path()};
    launch.env["TERM"] = "xterm"; // a terminal the sysop's screen could be drawn on
    start_door(launch);
  }
  // The door on a socket it inherits at descriptor 5 (telnet:5).
  void start_door_on_socket(int socket) {
    test_support::DoorLaunch launch = door_launch(door_env("telnet:5"));
    launch.line = {.kind = test_support::LineKind::telnet, .socket = socket, .number = 5};
    start_door(launch);
  }
};

// A caller on the door's standard input and output: no byte of the sysop's screen reaches
// the line, a real rz receives the report and unzip accepts it.
TEST_F(RemoteLines, StdioCallerTakesTheReportByZmodem) {
  make_board();
  start_door_on_stdio();
  ASSERT_NO_FATAL_FAILURE(walk_to_protocol_menu());
  fs::path got;
  ASSERT_NO_FATAL_FAILURE(take_zmodem_report({"rz", "-q"}, got));
  answer("Select a number", "Q\r");
  EXPECT_EQ(finish_door(), 0);
  EXPECT_NE(read_all(board.pcb + "/CALLER").find("Download completed in VELMORAN"),
            std::string::npos);
  // The line starts with the door's own text: no terminal set-up (ESC [ ? ... or
  // ESC ( B and the like) before it, and the screen kept in memory only.
  const std::string seen = caller.seen();
  const std::size_t welcome = seen.find("Press (Enter)");
  ASSERT_NE(welcome, std::string::npos);
  EXPECT_EQ(seen.find("\x1b[?"), std::string::npos) << seen.substr(0, 200);
  EXPECT_EQ(seen.find("\x1b(B"), std::string::npos) << seen.substr(0, 200);
  EXPECT_NE(read_all(board.dir + "/screen.txt").find("Select a number"), std::string::npos);
}

// A caller on a telnet socket the door inherited (telnet:N): the door negotiates, its
// prompts arrive as text, and a Zmodem report whose archive holds 0xFF bytes arrives
// whole through the caller's telnet client.
TEST_F(RemoteLines, TelnetCallerTakesAReportWithFFBytesWhole) {
  make_board(noise(20000));
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  start_door_on_socket(sv[1]);
  close(sv[1]);
  { // the client's thread is joined before its socket is closed
    TelnetShim client(sv[0], caller.slave_path());
    ASSERT_NO_FATAL_FAILURE(walk_to_protocol_menu());
    EXPECT_GE(client.commands(), 4); // the door answered each offer, none of it as text
    EXPECT_EQ(caller.seen().find_first_of(std::string("\x01\x03\x18\x1f", 4)), std::string::npos);
    fs::path got;
    ASSERT_NO_FATAL_FAILURE(take_zmodem_report({"rz", "-q", "-y"}, got));
    EXPECT_NE(read_all(got).find('\xff'), std::string::npos); // the archive holds 0xFF
    EXPECT_TRUE(client.saw_ff());                             // sent doubled
    answer("Select a number", "Q\r");
    EXPECT_EQ(finish_door(), 0);
  }
  close(sv[0]);
}

// Debian's own telnet client, on a pty the test holds, through a loopback listener to
// the door on telnet:N: the client's option negotiation (forced on the listener's port
// by the leading '-') never reaches the door's prompts as text, and the caller walks to
// the manufacturer list and on to the models.
TEST_F(RemoteLines, RealTelnetClientWalksToTheManufacturerList) {
  if (test_support::run({.argv = {"sh", "-c", "command -v telnet"}}).status != 0)
    GTEST_SKIP() << "telnet (Debian package telnet) is not installed";
  make_board();
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t length = sizeof at;
  getsockname(listener, reinterpret_cast<sockaddr *>(&at), &length);
  const std::string port = "-" + std::to_string(ntohs(at.sin_port));

  const pid_t client = test_support::start_on_terminal({"telnet", "--", "127.0.0.1", port},
                                                       caller.slave_path(), "ansi");
  ASSERT_GT(client, 0);
  pollfd p{listener, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 20000), 1) << caller.seen();
  const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  close(listener);
  ASSERT_GE(connection, 0);
  start_door_on_socket(connection);
  close(connection);

  answer("Press (Enter)", "\r");
  ASSERT_TRUE(caller.next("Select a number")) << caller.seen();
  const std::size_t list = caller.mark();
  answer("", "1\r");
  // The first answer reached the door whole: the model list follows.
  ASSERT_TRUE(caller.next("Select a number")) << caller.seen();
  const std::string seen = caller.seen();
  EXPECT_NE(seen.find("Chevrolet"), std::string::npos) << seen;
  EXPECT_NE(seen.find("Camaro", list), std::string::npos) << seen;
  // The client goes: the door sees the caller gone, logs off and ends.
  kill(client, SIGTERM);
  EXPECT_NE(wait_exit(client, std::chrono::seconds(10)), -2);
  EXPECT_EQ(finish_door(), 0);
  // The door took no byte of the negotiation as a key: its own screen shows the first
  // answer alone after the prompt.
  const std::string screen = read_all(board.dir + "/screen.txt");
  const std::string typed = "Select a number (Q=Exit): 1";
  const std::size_t shown = screen.find(typed);
  ASSERT_NE(shown, std::string::npos) << screen;
  const std::size_t end = screen.find('\n', shown);
  EXPECT_EQ(screen.substr(shown + typed.size(), end - shown - typed.size()).find_first_not_of(' '),
            std::string::npos)
      << screen;
}

TEST_F(RemoteLines, AFloodOfRefusedKeysOnAPtyCostsTheDoorLittle) {
  make_board();
  start_on_pty();
  flood_of_refused_keys_at_a_prompt();
}

TEST_F(RemoteLines, AFloodOfRefusedKeysOnTelnetCostsTheDoorLittle) {
  make_board();
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  constexpr int door_fd = 5;
  const int door_end = sv[1];
  start_door(door_env("telnet:" + std::to_string(door_fd)),
             [door_end] { dup2(door_end, door_fd); });
  close(sv[1]);
  {
    TelnetShim client(sv[0], caller.slave_path());
    flood_of_refused_keys_at_a_prompt();
  }
  close(sv[0]);
}

} // namespace
