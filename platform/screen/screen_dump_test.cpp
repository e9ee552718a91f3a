// Tests of writing the screen dump: a regular file is replaced whole, a link is followed
// and kept, and a FIFO standing in for a device is written where it is, never replaced.
#include "platform/screen/screen_dump.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Gives each test a scratch directory of its own; names() lists all that is in it, so a leftover
// temporary file fails the comparison.
struct ScreenDump : ::testing::Test {
  test_support::ScratchDir scratch{"screen_dump"};
  // Members initialise in declaration order, so root must stay below scratch.
  std::string root = scratch.root;
  // A fatal failure here skips the test body; with an empty root the paths would start at "/".
  void SetUp() override { ASSERT_FALSE(root.empty()); }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto &e : fs::directory_iterator(root))
      out.push_back(e.path().filename().string());
    // Directory iteration has no set order.
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(ScreenDump, ReplacesAFileWholeAndFollowsALink) {
  ASSERT_TRUE(screen_dump::write_atomically(root + "/dump", "first"));
  ASSERT_TRUE(screen_dump::write_atomically(root + "/dump", "second"));
  EXPECT_EQ("second", screen_dump::read(root + "/dump"));
  // The relative target resolves against the link's own directory, giving root/dump.
  fs::create_symlink("dump", root + "/link");
  ASSERT_TRUE(screen_dump::write_atomically(root + "/link", "third"));
  EXPECT_TRUE(fs::is_symlink(root + "/link"));
  EXPECT_EQ("third", screen_dump::read(root + "/dump"));
  EXPECT_EQ(names(), (std::vector<std::string>{"dump", "link"}));
  EXPECT_FALSE(screen_dump::write_atomically(root + "/nodir/dump", "x"));
}

TEST_F(ScreenDump, AFifoIsWrittenWhereItIs) {
  const std::string fifo = root + "/fifo";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
  // The reader opens first and non-blocking: a blocking open would wait for a writer that this
  // same thread has yet to start.
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(screen_dump::write_atomically(fifo, "screen"));
  // Zeroed, so the six bytes read end in a null for the string comparison.
  char buf[16] = {};
  EXPECT_EQ(6, ::read(reader, buf, sizeof buf));
  EXPECT_STREQ("screen", buf);
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
  EXPECT_EQ(names(), std::vector<std::string>{"fifo"});
}

} // namespace
