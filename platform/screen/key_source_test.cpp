// Tests of the key sources: scripted keys, and a FIFO or plain file of PC keys as the
// end-to-end tests feed the door's local keyboard.
#include "platform/screen/key_source.h"
#include "tests/support/scratch_dir.h"

#include "platform/clock/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(KeySource, ScriptedKeysSplitExtendedKeysEvenWhenTheScanCodeComesLater) {
  key_source::ScriptedKeys s;
  keys::PcKey k;
  s.push(std::string("a\0", 2));
  ASSERT_TRUE(s.next(k));
  EXPECT_EQ(k.ch, 'a');
  EXPECT_FALSE(s.next(k)); // the 0 waits for its scan code
  s.push(std::string(1, char(keys::scan::f10)));
  ASSERT_TRUE(s.next(k));
  EXPECT_EQ(k.ch, 0);
  EXPECT_EQ(k.scan, keys::scan::f10);
}

TEST(KeySource, FifoKeysArriveWithoutBlockingAndSurviveWritersComingAndGoing) {
  const test_support::ScratchDir scratch("velm_keys");
  ASSERT_FALSE(scratch.root.empty());
  const std::string dir = scratch.root;
  const std::string fifo = dir + "/keys";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto src = key_source::open_pc_key_file(fifo);
  ASSERT_NE(src, nullptr);
  ASSERT_GE(src->fd(), 0);
  keys::PcKey k;
  EXPECT_FALSE(src->next(k)); // nothing written yet: no key, no wait

  for (const std::string &chunk : {std::string("x"), std::string{'\0', char(keys::scan::f5)}}) {
    const int w = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(w, 0);
    ASSERT_EQ(write(w, chunk.data(), chunk.size()), ssize_t(chunk.size()));
    close(w); // the writer goes away between keys
  }
  ASSERT_TRUE(src->next(k));
  EXPECT_EQ(k.ch, 'x');
  ASSERT_TRUE(src->next(k));
  EXPECT_EQ(k.ch, 0);
  EXPECT_EQ(k.scan, keys::scan::f5);
  EXPECT_FALSE(src->next(k));
  EXPECT_GE(src->fd(), 0); // still worth waiting on
}

TEST(KeySource, PlainFileStopsWakingWaitsAtItsEnd) {
  const test_support::ScratchDir scratch("velm_keys");
  ASSERT_FALSE(scratch.root.empty());
  const std::string dir = scratch.root;
  const std::string path = dir + "/keys";
  {
    const int w = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_EQ(write(w, "q\r", 2), 2);
    close(w);
  }
  auto src = key_source::open_pc_key_file(path);
  ASSERT_NE(src, nullptr);
  keys::PcKey k;
  ASSERT_TRUE(src->next(k));
  EXPECT_EQ(k.ch, 'q');
  ASSERT_TRUE(src->next(k));
  EXPECT_EQ(k.ch, 13);
  EXPECT_FALSE(src->next(k));
  EXPECT_EQ(src->fd(), -1);
  EXPECT_EQ(key_source::open_pc_key_file(dir + "/missing"), nullptr);
}

// A lone ESC typed just before midnight is ESC once its timeout runs out, the next
// day: the wait is timed on the monotonic clock, not the time of day.
TEST(KeySource, TerminalKeysTimeALoneEscAcrossMidnight) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  pc_clock::FakeClock fake({1994, 6, 15}, {23, 59, 59, 95});
  pc_clock::set_clock(&fake);
  auto src = key_source::terminal_keys(p[0], true);
  ASSERT_EQ(write(p[1], "\x1b", 1), 1);
  keys::PcKey k;
  EXPECT_FALSE(src->next(k));
  EXPECT_EQ(src->wait_ms(), keys::esc_timeout_ms);
  fake.advance(60); // 00:00:00.01
  EXPECT_FALSE(src->next(k));
  EXPECT_EQ(src->wait_ms(), keys::esc_timeout_ms - 60);
  fake.advance(keys::esc_timeout_ms - 60);
  ASSERT_TRUE(src->next(k));
  EXPECT_EQ(k.ch, 27);
  EXPECT_EQ(src->wait_ms(), -1);
  pc_clock::set_clock(nullptr);
  close(p[0]);
  close(p[1]);
}

} // namespace
