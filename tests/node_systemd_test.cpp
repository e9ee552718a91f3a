// The systemd units as shipped: systemd-analyze verify finds nothing wrong with them, and
// the service's own command line, run by systemd-socket-activate for each connection as
// the socket unit would (Accept=yes, the connection as standard input and output), serves
// a real telnet client.
#include "tests/node_listener.h"

#include <sstream>

namespace {

using namespace node_listener;

// The units with the installed programs' folder put in, as the build does for an install.
std::string unit_text(const std::string &name) {
  std::string text = test_support::read_file(source_dir + "/systemd/" + name);
  for (std::size_t at; (at = text.find("@VELMORAN_BINDIR@")) != std::string::npos;)
    text.replace(at, 17, build_dir + "/bin");
  return text;
}

std::vector<std::string> exec_start_words(const std::string &service) {
  std::istringstream lines(service);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("ExecStart=", 0) == 0) {
      std::istringstream words(line.substr(10));
      std::vector<std::string> out;
      for (std::string w; words >> w;)
        out.push_back(w);
      return out;
    }
  return {};
}

TEST(NodeSystemd, UnitsVerifyCleanAndTheServiceServesASocketActivatedCaller) {
  if (!installed("systemd-analyze") || !installed("systemd-socket-activate") ||
      !installed("telnet"))
    GTEST_SKIP() << "systemd's tools and telnet are needed";
  NodeBoard board;
  const std::string units = board.scratch.path("units");
  test_support::write_file(units + "/velmoran.socket", unit_text("velmoran.socket"));
  const std::string service = unit_text("velmoran@.service");
  test_support::write_file(units + "/velmoran@.service", service);
  // The units name the man page; verify looks it up, as an installed system has it.
  test_support::write_file(board.scratch.path("man/man1/velmoran-node.1"),
                           test_support::read_file(source_dir + "/man/velmoran-node.1"));
  const test_support::Outcome verified =
      test_support::run({.argv = {"systemd-analyze", "verify", units + "/velmoran.socket",
                                  units + "/velmoran@.service"},
                         .env = {{"MANPATH", board.scratch.path("man")}}});
  EXPECT_EQ(0, verified.status) << verified.output;
  EXPECT_EQ("", verified.output);
  const std::string socket = test_support::read_file(units + "/velmoran.socket");
  EXPECT_NE(std::string::npos, socket.find("\nAccept=yes\n"));
  EXPECT_NE(std::string::npos, service.find("\nStandardInput=socket\n"));

  // The service's command line on the test's board in place of /var/lib/velmoran.
  std::vector<std::string> command = exec_start_words(service);
  ASSERT_GE(command.size(), 2u);
  EXPECT_EQ(build_dir + "/bin/velmoran-node", command.front());
  EXPECT_EQ("/var/lib/velmoran", command.back());
  command.back() = board.dir;
  Listener listener([&](int port) {
    std::vector<std::string> argv = {"systemd-socket-activate", "--accept", "--inetd", "-l",
                                     "127.0.0.1:" + std::to_string(port)};
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
  });
  Client caller(telnet_to(listener.port));
  ASSERT_TRUE(caller.screen.next("Press (Enter)")) << caller.screen.seen();
  EXPECT_TRUE(board.has_caller(1));
  caller.screen.type("\r");
  ASSERT_TRUE(caller.screen.next("(Q=Exit): ")) << caller.screen.seen();
  caller.leave();
  EXPECT_TRUE(wait_until([&] { return !board.has_caller(1); }));
}

} // namespace
