// Taking a node with real processes: the lowest free one, never one another process
// holds, and a node whose holders were killed is free again at once.
#include "node/node_slots.h"

#include "platform/process/process.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A process that takes a node and holds it until killed; the node it got comes back
// through a pipe. With hand_on it passes the lock to a child (`sleep`, standing in for
// the door) and ends itself, as a node's program killed under its door would.
struct Holder {
  pid_t pid = -1;
  int node = 0;
  int handed_to = -1;
  Holder(const std::string &door, int count, bool hand_on = false) {
    int p[2];
    if (pipe(p) != 0)
      return;
    pid = fork();
    if (pid == 0) {
      close(p[0]);
      node_slots::Taken t = node_slots::take_first_free(door, count);
      int out[2] = {t.node, -1};
      if (hand_on && t.node > 0) {
        process::Spawn s;
        s.path = "/bin/sleep";
        s.argv = {"sleep", "60"};
        s.handover.descriptors.push_back({t.lock_fd, 3});
        out[1] = process::start(s);
      }
      (void)!write(p[1], out, sizeof out);
      if (hand_on)
        _exit(0);
      pause();
      _exit(0);
    }
    close(p[1]);
    int in[2] = {0, -1};
    if (read(p[0], in, sizeof in) == sizeof in) {
      node = in[0];
      handed_to = in[1];
    }
    close(p[0]);
    if (hand_on)
      waitpid(pid, nullptr, 0);
  }
  void kill_all() {
    if (handed_to > 0)
      kill(handed_to, SIGKILL);
    else if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    pid = handed_to = -1;
  }
  ~Holder() { kill_all(); }
};

TEST(NodeSlots, LowestFreeNodeAndBusyWhenAllAreHeld) {
  test_support::ScratchDir scratch("velm-slots");
  Holder one(scratch.root, 3), two(scratch.root, 3), three(scratch.root, 3);
  EXPECT_EQ(1, one.node);
  EXPECT_EQ(2, two.node);
  EXPECT_EQ(3, three.node);
  node_slots::Taken none = node_slots::take_first_free(scratch.root, 3);
  EXPECT_EQ(0, none.node);
  EXPECT_EQ("", none.wrong);
  // The holder of node 2 is killed: its node is the first free one at once.
  two.kill_all();
  node_slots::Taken t = node_slots::take_first_free(scratch.root, 3);
  EXPECT_EQ(2, t.node);
  close(t.lock_fd);
}

TEST(NodeSlots, ANodeStaysHeldWhileTheDoorItWasHandedToLives) {
  test_support::ScratchDir scratch("velm-slots");
  Holder handed(scratch.root, 2, true);
  ASSERT_EQ(1, handed.node);
  ASSERT_GT(handed.handed_to, 0);
  // The node's program is gone; its door still holds node 1.
  node_slots::Taken t = node_slots::take_first_free(scratch.root, 2);
  EXPECT_EQ(2, t.node);
  close(t.lock_fd);
  // The door is no child of ours: its end is awaited through a process descriptor, which
  // becomes readable once the process has ended (its files closed).
  const int door = int(syscall(SYS_pidfd_open, handed.handed_to, 0));
  ASSERT_GE(door, 0);
  handed.kill_all();
  pollfd ended{door, POLLIN, 0};
  ASSERT_EQ(1, poll(&ended, 1, 10000));
  close(door);
  node_slots::Taken again = node_slots::take_first_free(scratch.root, 2);
  EXPECT_EQ(1, again.node);
  close(again.lock_fd);
}

TEST(NodeSlots, ANodeFolderThatIsALinkIsNeverUsed) {
  test_support::ScratchDir scratch("velm-slots");
  test_support::write_file(scratch.path("elsewhere/x"), "");
  test_support::write_file(scratch.path("nodes/2/x"), "");
  ASSERT_EQ(0, symlink(scratch.path("elsewhere").c_str(), scratch.path("nodes/1").c_str()));
  node_slots::Taken t = node_slots::take_first_free(scratch.root, 2);
  EXPECT_EQ(2, t.node);
  EXPECT_FALSE(test_support::exists(scratch.path("elsewhere/.lock")));
  close(t.lock_fd);
}

} // namespace
