// velmoran-node behind a real listener (socat) with real clients: telnet callers on
// nodes of their own, a caller turned away when every node is busy, nodes freed when
// their callers leave or their doors are killed; rlogin callers under the name their
// trusted board gives, and refused from anyone else or under the sysop's name.
#include "tests/node_listener.h"

namespace {

using namespace node_listener;

std::string environment_of(pid_t pid) {
  std::string e = test_support::read_file("/proc/" + std::to_string(pid) + "/environ");
  for (char &c : e)
    if (c == '\0')
      c = '\n';
  return "\n" + e;
}

TEST(NodeProgram, HelpVersionAndWrongCommandLines) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char *output;
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: velmoran-node [OPTIONS] DOOR_DIR"},
      {{"--version"}, 0, "velmoran-node (Velmoran) 1.0.0\n"},
      {{}, 2, "velmoran-node: no DOOR_DIR given"},
      {{"--nodes", "0", "/tmp"}, 2, "--nodes takes"},
      {{"--guest", "Sysop", "/tmp"}, 2, "--guest \"Sysop\": the sysop's name is not for callers"},
  };
  for (const Case &c : cases) {
    test_support::Command command{.argv = {node_program}, .join_stderr = false};
    command.argv.insert(command.argv.end(), c.args.begin(), c.args.end());
    const test_support::Outcome o = test_support::run(command);
    EXPECT_EQ(c.status, o.status) << c.args.size();
    EXPECT_NE(std::string::npos, (c.status == 0 ? o.output : o.error).find(c.output))
        << o.output << o.error;
    if (c.status != 0) {
      EXPECT_EQ("", o.output) << "nothing reaches the connection";
    }
  }
}

TEST(NodeTelnet, ThreeCallersOwnNodesAFourthBusyAndNodesFreedAgain) {
  if (!installed("telnet") || !installed("socat"))
    GTEST_SKIP() << "telnet and socat (Debian packages) are needed";
  NodeBoard board;
  Listener listener = socat_node({"--nodes", "3"}, board.dir);
  std::vector<std::unique_ptr<Client>> callers;
  for (int n = 1; n <= 3; ++n) {
    callers.push_back(std::make_unique<Client>(telnet_to(listener.port)));
    ASSERT_TRUE(callers.back()->screen.next("Press (Enter)")) << callers.back()->screen.seen();
    EXPECT_TRUE(board.has_caller(n)) << "caller " << n << " on node " << n;
  }
  Client &one = *callers[0], &two = *callers[1], &three = *callers[2];
  // Node 2's caller walks on; the others' screens stay where they were.
  two.screen.type("\r");
  ASSERT_TRUE(two.screen.next("(Q=Exit): ")) << two.screen.seen();
  two.screen.type("1\r");
  ASSERT_TRUE(two.screen.next("Spider")) << two.screen.seen();
  for (Client *other : {&one, &three})
    EXPECT_EQ(std::string::npos, other->screen.seen().find("(Q=Exit)"));
  // Each door runs in its node with the velmcmd installed beside velmoran-node.
  for (int n = 1; n <= 3; ++n) {
    const pid_t door = board.door_of(n);
    ASSERT_GT(door, 0) << n;
    const std::string env = environment_of(door);
    EXPECT_NE(std::string::npos, env.find("\nCOMSPEC=" + build_dir + "/bin/velmcmd\n")) << env;
    EXPECT_NE(std::string::npos, env.find("\nVELMORAN_COM1=telnet:0\n")) << env;
  }

  Client fourth(telnet_to(listener.port));
  ASSERT_TRUE(fourth.screen.next("All 3 nodes are busy. Please call again later.\r\n"))
      << fourth.screen.seen();
  EXPECT_TRUE(fourth.ended()) << "the busy caller's connection is closed";

  // Node 1's caller leaves; node 3's door is killed: both nodes are cleaned and free.
  one.leave();
  ASSERT_TRUE(wait_until([&] { return !board.has_caller(1) && board.door_of(1) < 0; }));
  kill(board.door_of(3), SIGKILL);
  ASSERT_TRUE(wait_until([&] { return !board.has_caller(3); }));
  EXPECT_TRUE(three.ended()) << "the killed door's caller is let go";
  EXPECT_TRUE(board.has_caller(2));

  Client fifth(telnet_to(listener.port));
  ASSERT_TRUE(fifth.screen.next("Press (Enter)")) << fifth.screen.seen();
  EXPECT_TRUE(board.has_caller(1));
  Client sixth(telnet_to(listener.port));
  ASSERT_TRUE(sixth.screen.next("Press (Enter)")) << sixth.screen.seen();
  EXPECT_TRUE(board.has_caller(3));
  for (Client *c : {&two, &fifth, &sixth})
    c->leave();
}

TEST(NodeRlogin, ATrustedPeersCallerArrivesUnderTheNameItLogsInAs) {
  if (!installed("rlogin") || !installed("socat"))
    GTEST_SKIP() << "rlogin (Debian package rsh-client) and socat are needed";
  NodeBoard board;
  Listener listener = socat_node({"--line", "rlogin"}, board.dir);
  Client jane(rlogin_to(listener.port, "Jane Doe"), "dumb");
  ASSERT_TRUE(jane.screen.next("Press (Enter)")) << jane.screen.seen();
  const std::string drop = test_support::read_file(board.node(1) + "/DOOR32.SYS");
  EXPECT_NE(std::string::npos, drop.find("\r\nJane Doe\r\nJane Doe\r\n")) << drop;
  EXPECT_NE(std::string::npos, drop.find("\r\n0\r\n1\r\n")) << "a dumb terminal, plain text";
  EXPECT_NE(std::string::npos, environment_of(board.door_of(1)).find("\nVELMORAN_COM1=fd:0\n"));
  jane.screen.type("\r");
  ASSERT_TRUE(jane.screen.next("(Q=Exit): ")) << jane.screen.seen();
  // The account is the board's, under the rlogin name.
  EXPECT_NE(std::string::npos,
            test_support::read_file(board.dir + "/VELMORAN.USR").find("\x08Jane Doe"));
  jane.leave();
}

TEST(NodeRlogin, RefusedPeersAndNamesReadOneLineAndAreClosed) {
  if (!installed("rlogin") || !installed("socat"))
    GTEST_SKIP() << "rlogin (Debian package rsh-client) and socat are needed";
  struct Case {
    std::vector<std::string> options;
    const char *name;
    const char *line;
  };
  const Case cases[] = {
      // Loopback is not among the trusted peers once the sysop names others.
      {{"--line", "rlogin", "--trust", "10.9.9.9"}, "JANE", "Not trusted: this door takes"},
      {{"--line", "rlogin"}, "sysop", "That name may not call this door."},
      {{"--line", "rlogin"}, "captain NEMO", "That name may not call this door."},
  };
  for (const Case &c : cases) {
    NodeBoard board;
    std::string dat = test_support::read_file(board.dir + "/PCBOARD.DAT");
    dat.replace(dat.find("\r\nSYSOP\r\n"), 9, "\r\nCAPTAIN NEMO\r\n");
    test_support::write_file(board.dir + "/PCBOARD.DAT", dat);
    Listener listener = socat_node(c.options, board.dir);
    Client caller(rlogin_to(listener.port, c.name));
    EXPECT_TRUE(caller.screen.next(c.line)) << c.name << ": " << caller.screen.seen();
    EXPECT_TRUE(caller.ended()) << c.name;
    EXPECT_FALSE(fs::exists(board.node(1))) << "no node was taken for " << c.name;
  }
}

} // namespace
