// Tests of the door's console link: a console over a socketpair gets the screen whole and
// then its changes, its PC keys become local keys, a second one takes over, a slow one
// never blocks the door; the socket is made and removed safely.
#include "platform/screen/console_link.h"

#include "platform/screen/console_protocol.h"
#include "platform/screen/local_screen.h"
#include "platform/screen/screen_model.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The console's end of a link: what the door sent, read without waiting.
struct ConsoleEnd {
  int fd = -1;
  // Keeps the start of a frame cut off by the end of one recv until the next recv brings the rest,
  // so it must live as long as the connection.
  console_protocol::Reader reader;
  screen_model::Screen screen;
  // Adds up over all reads: bells are summed, while a later notice replaces an earlier one.
  console_protocol::Taken taken;
  bool ended = false;

  // Drains the socket until recv has nothing more to give. Only a result of 0, the door's end
  // closed, sets ended; a negative one, such as EAGAIN on an empty socket, just ends the read.
  void read_all() {
    char buf[65536];
    for (;;) {
      const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n == 0)
        ended = true;
      if (n <= 0)
        return;
      ASSERT_TRUE(
          console_protocol::take(reader, std::string_view(buf, std::size_t(n)), screen, taken));
    }
  }
  void type(std::string_view pc_keys) const {
    ASSERT_EQ(ssize_t(pc_keys.size()), send(fd, pc_keys.data(), pc_keys.size(), 0));
  }
};

// Compares cells and cursor only. The generation is left out because the console's copy counts the
// frames it applied, not the door's own changes.
bool same_as_door(const screen_model::Screen &s) {
  const screen_model::Screen &d = screen_model::door_screen();
  for (int r = 0; r < screen_model::rows; ++r)
    for (int c = 0; c < screen_model::columns; ++c)
      if (!(s.cells[r][c] == d.cells[r][c]))
        return false;
  return s.cursor_column == d.cursor_column && s.cursor_row == d.cursor_row;
}

class ConsoleLink : public ::testing::Test {
protected:
  void SetUp() override { local_screen::init_model_only(); }
  // Closes the door's end through stop() and then the consoles' ends. A test that closes its own
  // end must set fd to -1, or the same number would be closed twice.
  void TearDown() override {
    console_link::stop();
    for (auto &c : consoles)
      if (c.fd >= 0)
        close(c.fd);
  }
  // A console attached over a socketpair.
  ConsoleEnd &attach() {
    int sv[2];
    EXPECT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, sv));
    // A deque keeps references to its elements valid on push_back, so a test can hold the first
    // console while it attaches a second.
    consoles.push_back({});
    consoles.back().fd = sv[1];
    // The link owns sv[0] from here and closes it. Both ends belong to this process, so the peer
    // check finds the door's own user.
    EXPECT_TRUE(console_link::take_connection(sv[0]));
    return consoles.back();
  }
  std::deque<ConsoleEnd> consoles;
};

TEST_F(ConsoleLink, TheConsoleGetsTheScreenThenItsChangesAndTypesLocalKeys) {
  EXPECT_FALSE(console_link::attached);
  local_screen::screen_attr = 0x70;
  local_screen::bios_write("before");
  ConsoleEnd &c = attach();
  EXPECT_TRUE(console_link::attached);
  c.read_all();
  EXPECT_TRUE(same_as_door(c.screen)) << "the whole screen at once";
  local_screen::set_cursor(1, 24);
  local_screen::bios_write("status row");
  screen_model::ring_bell();
  local_screen::refresh_now();
  c.read_all();
  EXPECT_TRUE(same_as_door(c.screen));
  // set_cursor counts from 1, column first: (1, 24) is cells[23][0].
  EXPECT_EQ(0x70, c.screen.cells[23][0].attr);
  EXPECT_EQ(1, c.taken.bells);

  // F10, then 'y': the door reads them as its own keyboard's.
  c.type(std::string("\0\x44y", 3));
  // An extended key is a 0 byte followed by its code, here 0x44, which is 68. The three bytes
  // therefore come back as three reads: 0, 68 and 'y'.
  ASSERT_TRUE(local_screen::key_pressed());
  EXPECT_EQ(0, local_screen::read_key());
  EXPECT_EQ(68, local_screen::read_key());
  EXPECT_EQ('y', local_screen::read_key());

  // Keys typed just before the console went are still the door's; then it is detached.
  c.type("q");
  // The byte already sent stays readable after the close: recv hands out 'q' first and reports the
  // end only on a later call.
  close(c.fd);
  c.fd = -1;
  ASSERT_TRUE(local_screen::key_pressed());
  EXPECT_EQ('q', local_screen::read_key());
  EXPECT_FALSE(local_screen::key_pressed());
  // attached is cleared when next_key receives the end of the stream, not at the close itself, so
  // this check has to follow the key looks.
  EXPECT_FALSE(console_link::attached);
}

TEST_F(ConsoleLink, ASecondConsoleTakesOverAndTheFirstIsTold) {
  ConsoleEnd &first = attach();
  ConsoleEnd &second = attach();
  // The door has sent the whole screen and then the notice before closing its end, so one drain
  // finds both and then the end.
  first.read_all();
  EXPECT_EQ("Another console took over this node.", first.taken.notice);
  EXPECT_TRUE(first.ended);
  second.read_all();
  EXPECT_TRUE(same_as_door(second.screen));
  EXPECT_FALSE(second.ended);
  EXPECT_TRUE(console_link::attached);
}

// Keys typed faster than the door takes them wait in a keyboard buffer's worth; the rest
// is dropped, an extended key whole, and once the queue has room keys are taken again.
TEST_F(ConsoleLink, TheConsolesKeysWaitInABoundedQueue) {
  ConsoleEnd &c = attach();
  std::string flood;
  for (int i = 0; i < 3000; ++i)
    flood += i % 3 == 0 ? std::string("\0\x44", 2) : std::string("a");
  c.type(flood);
  auto take_all = [] {
    std::string got;
    keys::PcKey k;
    while (console_link::next_key(k))
      got += k.ch == 0 ? "<" + std::to_string(k.scan) + ">" : std::string(1, char(k.ch));
    return got;
  };
  EXPECT_EQ("<68>aa<68>aa<68>aa<68>aa<68>aa", take_all()) << "15 keys, from the first on";
  c.type(std::string("b\0\x3B", 3));
  EXPECT_EQ("b<59>", take_all());
}

// A console that does not read never holds the door up; once it reads, it catches up.
TEST_F(ConsoleLink, ASlowConsoleNeverBlocksTheDoorAndCatchesUp) {
  ConsoleEnd &c = attach();
  // Nothing is read during these rounds. Once the socket takes no more, show() only marks the
  // console as behind and returns. The attribute wraps at 256, so the last round, 399, uses 143.
  for (int round = 0; round < 400; ++round) {
    local_screen::screen_attr = std::uint8_t(round);
    local_screen::blank_screen();
    local_screen::bios_write(std::to_string(round));
    local_screen::refresh_now();
  }
  keys::PcKey k;
  // Reading makes room, next_key sends the rest of the old frame, and then one new frame covers
  // all the skipped rounds. The limit of 200 turns a link that never catches up into a failure
  // instead of a hang.
  for (int i = 0; i < 200 && !same_as_door(c.screen); ++i) {
    c.read_all();
    console_link::next_key(k); // what the door's waits do: the rest goes out
    c.read_all();
  }
  EXPECT_TRUE(same_as_door(c.screen));
}

TEST(ConsoleLinkPeers, OnlyTheDoorsUserOrRootMayAttach) {
  EXPECT_TRUE(console_link::peer_allowed(1000, 1000));
  EXPECT_TRUE(console_link::peer_allowed(0, 1000));
  EXPECT_TRUE(console_link::peer_allowed(0, 0));
  EXPECT_FALSE(console_link::peer_allowed(1001, 1000));
  // The rule is one-sided: root may attach to a user's door, but a user may not attach to root's.
  EXPECT_FALSE(console_link::peer_allowed(1000, 0));
}

TEST(ConsoleLinkPaths, NodeNamesMakeSocketNamesOrNone) {
  EXPECT_EQ("/b/velmoran-3.sock", console_link::socket_path("/b", " 3 "));
  EXPECT_EQ("/b/velmoran-node_2-a.sock", console_link::socket_path("/b/", "node_2-a"));
  // Only blanks at the ends are trimmed, so "1 2" is refused. Refusing '/' and '.' keeps a node
  // name from leading out of the directory.
  for (const char *bad : {"", "  ", "../x", "a/b", "1 2", "x.y"})
    EXPECT_EQ("", console_link::socket_path("/b", bad)) << bad;
  EXPECT_EQ("", console_link::socket_path("", "1"));
}

class ConsoleSocket : public ::testing::Test {
protected:
  void SetUp() override { local_screen::init_model_only(); }
  void TearDown() override { console_link::stop(); }
  // Declared before path, whose initializer uses it.
  test_support::ScratchDir dir{"velm-console"};
  std::string path = dir.path("velmoran-1.sock");

  // lstat does not follow links, so a symbolic link to a socket does not count as one.
  static bool is_socket(const std::string &p) {
    struct stat st {};
    return lstat(p.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
  }
  // A socket bound at the path; listening when asked (a live door), else left behind.
  int bound(bool listening) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    path.copy(a.sun_path, sizeof a.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_EQ(0, bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a));
    // Without listen, a connect to the socket is refused, which is how clear_stale recognizes one
    // that nobody serves.
    if (listening) {
      EXPECT_EQ(0, listen(fd, 1));
    }
    return fd;
  }
  int connect_client() {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    path.copy(a.sun_path, sizeof a.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    // The connect completes as soon as it is queued on the listening socket, so one thread can
    // connect first and let next_key accept afterwards.
    EXPECT_EQ(0, connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a));
    return fd;
  }
};

TEST_F(ConsoleSocket, MadeOwnerOnlyWakesTheWaitAndIsRemovedAtTheEnd) {
  ASSERT_TRUE(console_link::serve(path)) << console_link::last_error();
  struct stat st {};
  ASSERT_EQ(0, lstat(path.c_str(), &st));
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  // The umask 0177 takes the bits away during bind: 0777 without 0177 leaves 0600.
  EXPECT_EQ(0600u, st.st_mode & 0777);
  const int wake = console_link::wake_fd(-1);
  ASSERT_GE(wake, 0);
  pollfd p{wake, POLLIN, 0};
  EXPECT_EQ(0, poll(&p, 1, 0)) << "nothing to do yet";
  const int client = connect_client();
  EXPECT_EQ(1, poll(&p, 1, 5000)) << "a console's arrival wakes the door's wait";
  keys::PcKey k;
  // False because no key was typed, yet the same call accepts the waiting connection, which the
  // next check relies on.
  EXPECT_FALSE(console_link::next_key(k));
  EXPECT_TRUE(console_link::attached);
  console_link::stop();
  EXPECT_FALSE(is_socket(path));
  char b;
  EXPECT_GE(recv(client, &b, 1, 0), 0) << "the console sees the end";
  close(client);
}

TEST_F(ConsoleSocket, AStaleSocketOfOursIsReplaced) {
  close(bound(false)); // a door killed before it could remove it
  ASSERT_TRUE(is_socket(path));
  // The first bind fails with EADDRINUSE; the refused probe lets clear_stale unlink the file, and
  // the second bind succeeds.
  EXPECT_TRUE(console_link::serve(path)) << console_link::last_error();
  const int client = connect_client();
  close(client);
}

TEST_F(ConsoleSocket, WhatIsNotAStaleSocketOfOursIsLeftAlone) {
  // A live door's socket.
  const int live = bound(true);
  // The probe's connect succeeds without any accept, so the socket counts as served.
  EXPECT_FALSE(console_link::serve(path));
  EXPECT_NE(std::string::npos, console_link::last_error().find("another door"));
  EXPECT_TRUE(is_socket(path));
  close(live);
  // Closing a socket leaves its file behind, so the path must be cleared for the next case.
  unlink(path.c_str());
  // A regular file, a directory.
  {
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_EQ(5, write(fd, "keep!", 5));
    close(fd);
  }
  EXPECT_FALSE(console_link::serve(path));
  EXPECT_NE(std::string::npos, console_link::last_error().find("not a socket"));
  struct stat st {};
  ASSERT_EQ(0, lstat(path.c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(5, st.st_size);
  unlink(path.c_str());
  ASSERT_EQ(0, mkdir(path.c_str(), 0700));
  EXPECT_FALSE(console_link::serve(path));
  // rmdir succeeds only if the directory is still there and still empty.
  EXPECT_EQ(0, rmdir(path.c_str()));
}

TEST_F(ConsoleSocket, TheEndRemovesOnlyTheSocketItMade) {
  ASSERT_TRUE(console_link::serve(path));
  unlink(path.c_str());
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644); // someone else's file now
  close(fd);
  console_link::stop();
  struct stat st {};
  ASSERT_EQ(0, lstat(path.c_str(), &st));
  // stop() compares type, device and inode with what serve() recorded; here the type alone already
  // spares the file.
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

} // namespace
