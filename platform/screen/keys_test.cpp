// Tests of the key decoder: the sequences real terminals send, plain bytes, the ESC
// timeout, sequences split across reads, unknown sequences and UTF-8 input.
#include "platform/screen/keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<keys::PcKey> decode(std::string_view bytes, std::int64_t now = 0) {
  keys::Decoder d;
  keys::feed(d, bytes, now);
  std::vector<keys::PcKey> out;
  keys::PcKey k;
  while (keys::next_key(d, k, now + keys::esc_timeout_ms))
    out.push_back(k);
  return out;
}

TEST(Keys, TerminalSequencesBecomePcScanCodes) {
  struct Case {
    const char *seq;
    int scan;
  } cases[] = {
      // tmux (whatever TERM says) and xterm
      {"\x1b[1~", 71},
      {"\x1bOP", 59},
      {"\x1b[15~", 63},
      {"\x1b[1;2P", 84},
      {"\x1bx", 45},
      {"\x1b[H", 71},
      {"\x1bOH", 71},
      {"\x1b[F", 79},
      {"\x1bOF", 79},
      {"\x1b[4~", 79},
      {"\x1bOQ", 60},
      {"\x1bOR", 61},
      {"\x1bOS", 62},
      {"\x1b[17~", 64},
      {"\x1b[18~", 65},
      {"\x1b[19~", 66},
      {"\x1b[20~", 67},
      {"\x1b[21~", 68},
      {"\x1b[1;2S", 87},
      {"\x1b[15;2~", 88},
      {"\x1b[21;2~", 93},
      // VT220 / rxvt and the Linux console
      {"\x1b[11~", 59},
      {"\x1b[14~", 62},
      {"\x1b[[A", 59},
      {"\x1b[[E", 63},
      {"\x1b[25~", 86},
      {"\x1b[34~", 93},
      {"\x1b[7~", 71},
      {"\x1b[8~", 79},
      // cursor and editing keys
      {"\x1b[A", 72},
      {"\x1b[B", 80},
      {"\x1b[D", 75},
      {"\x1b[C", 77},
      {"\x1bOA", 72},
      {"\x1b[5~", 73},
      {"\x1b[6~", 81},
      {"\x1b[2~", 82},
      {"\x1b[3~", 83},
      // Alt letters in either case, and Alt digits
      {"\x1b"
       "a",
       30},
      {"\x1bN", 49},
      {"\x1bz", 44},
      {"\x1bq", 16},
      {"\x1bm", 50},
      {"\x1b"
       "1",
       120},
  };
  for (const auto &c : cases) {
    const auto keys = decode(c.seq);
    ASSERT_EQ(keys.size(), 1u) << c.seq + 1;
    EXPECT_EQ(keys[0].ch, 0) << c.seq + 1;
    EXPECT_EQ(keys[0].scan, c.scan) << c.seq + 1;
  }
}

TEST(Keys, PlainBytesStayAsTheyAreAndDelIsBackspace) {
  const auto keys = decode(std::string("aZ\r\x0b\x03\x7f", 6));
  ASSERT_EQ(keys.size(), 6u);
  const int want[] = {'a', 'Z', 13, 11, 3, 8};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(keys[i].ch, want[i]);
    EXPECT_EQ(keys[i].scan, 0);
  }
}

TEST(Keys, LoneEscWaitsForItsTimeoutThenIsEsc) {
  keys::Decoder d;
  keys::PcKey k;
  keys::feed(d, "\x1b", 1000);
  EXPECT_FALSE(keys::next_key(d, k, 1000));
  EXPECT_EQ(keys::wait_ms(d, 1030), keys::esc_timeout_ms - 30);
  EXPECT_FALSE(keys::next_key(d, k, 1000 + keys::esc_timeout_ms - 1));
  ASSERT_TRUE(keys::next_key(d, k, 1000 + keys::esc_timeout_ms));
  EXPECT_EQ(k.ch, 27);
  EXPECT_EQ(keys::wait_ms(d, 2000), -1);

  // ESC [ that never finishes: ESC, then '[' as a plain key.
  auto esc_bracket = decode("\x1b[");
  ASSERT_EQ(esc_bracket.size(), 2u);
  EXPECT_EQ(esc_bracket[0].ch, 27);
  EXPECT_EQ(esc_bracket[1].ch, '[');
  // ESC O is a prefix of F1 and also Alt-Shift-O: on the timeout it is Alt-O.
  auto esc_o = decode("\x1bO");
  ASSERT_EQ(esc_o.size(), 1u);
  EXPECT_EQ(esc_o[0].scan, 24);
  // Two ESCs in a row: the first is ESC at once, the second waits.
  auto two = decode("\x1b\x1b");
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].ch, 27);
  EXPECT_EQ(two[1].ch, 27);
}

TEST(Keys, SequenceSplitAcrossReadsIsOneKey) {
  keys::Decoder d;
  keys::PcKey k;
  keys::feed(d, "\x1b[1", 0);
  keys::feed(d, "5", 20);
  EXPECT_FALSE(keys::next_key(d, k, 40));
  keys::feed(d, "~x", 60);
  ASSERT_TRUE(keys::next_key(d, k, 60));
  EXPECT_EQ(k.scan, 63);
  ASSERT_TRUE(keys::next_key(d, k, 60));
  EXPECT_EQ(k.ch, 'x');
}

TEST(Keys, UnknownSequencesAreDroppedWhole) {
  // Ctrl-Up, a paste mark and an SS3 keypad key we have no PC key for.
  const auto keys = decode("\x1b[1;5Aa\x1b[200~b\x1bOjc");
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].ch, 'a');
  EXPECT_EQ(keys[1].ch, 'b');
  EXPECT_EQ(keys[2].ch, 'c');
}

TEST(Keys, Utf8CharactersMapToCodePage437) {
  const auto keys = decode("\xc3\xa9\xe2\x94\x82\xe2\x82\xac!"); // é │ € (no CP437 form) !
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].ch, 0x82);
  EXPECT_EQ(keys[1].ch, 0xB3);
  EXPECT_EQ(keys[2].ch, '!');
  keys::Decoder latin;
  latin.utf8 = false;
  keys::feed(latin, "\xe9", 0);
  keys::PcKey k;
  ASSERT_TRUE(keys::next_key(latin, k, 0));
  EXPECT_EQ(k.ch, 0xE9);
}

TEST(Keys, TerminfoStringsAreAddedWithoutOverridingKnownOnes) {
  keys::add_sequence("\x1b[99~", 63);
  keys::add_sequence("\x1b[A", 80);
  EXPECT_EQ(keys::lookup("\x1b[99~"), 63);
  EXPECT_EQ(keys::lookup("\x1b[A"), 72);
  const auto k = decode("\x1b[99~");
  ASSERT_EQ(k.size(), 1u);
  EXPECT_EQ(k[0].scan, 63);
}

} // namespace
