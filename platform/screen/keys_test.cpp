// Tests of the key decoder: the sequences real terminals send, plain bytes, the ESC
// timeout, sequences split across reads, unknown sequences and UTF-8 input.
#include "platform/screen/keys.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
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

// The names stand for the PC keyboard's own numbers, which the local key files
// carry as bytes.
TEST(Keys, ScanCodeNamesHoldThePcNumbers) {
  using namespace keys::scan;
  const int pairs[][2] = {{f1, 59},          {f10, 68},   {shift_f1, 84}, {shift_f10, 93},
                          {alt_q, 16},       {alt_p, 25}, {alt_a, 30},    {alt_l, 38},
                          {alt_z, 44},       {alt_m, 50}, {alt_i, 23},    {alt_x, 45},
                          {home, 71},        {up, 72},    {page_up, 73},  {left, 75},
                          {right, 77},       {end, 79},   {down, 80},     {page_down, 81},
                          {insert, 82},      {del, 83},   {alt_1, 120},   {alt_0, 129},
                          {alt_equals, 131}, {f11, 133},  {f12, 134}};
  for (const auto &p : pairs)
    EXPECT_EQ(p[0], p[1]);
}

TEST(Keys, TerminalSequencesBecomePcScanCodes) {
  using namespace keys::scan;
  struct Case {
    const char *seq;
    int scan;
  } cases[] = {
      // tmux (whatever TERM says) and xterm
      {"\x1b[1~", home},
      {"\x1bOP", f1},
      {"\x1b[15~", f5},
      {"\x1b[1;2P", shift_f1},
      {"\x1bx", alt_x},
      {"\x1b[H", home},
      {"\x1bOH", home},
      {"\x1b[F", end},
      {"\x1bOF", end},
      {"\x1b[4~", end},
      {"\x1bOQ", f2},
      {"\x1bOR", f3},
      {"\x1bOS", f4},
      {"\x1b[17~", f6},
      {"\x1b[18~", f7},
      {"\x1b[19~", f8},
      {"\x1b[20~", f9},
      {"\x1b[21~", f10},
      {"\x1b[1;2S", shift_f4},
      {"\x1b[15;2~", shift_f5},
      {"\x1b[21;2~", shift_f10},
      // VT220 / rxvt and the Linux console
      {"\x1b[11~", f1},
      {"\x1b[14~", f4},
      {"\x1b[[A", f1},
      {"\x1b[[E", f5},
      {"\x1b[25~", shift_f3},
      {"\x1b[34~", shift_f10},
      {"\x1b[7~", home},
      {"\x1b[8~", end},
      // cursor and editing keys
      {"\x1b[A", up},
      {"\x1b[B", down},
      {"\x1b[D", left},
      {"\x1b[C", right},
      {"\x1bOA", up},
      {"\x1b[5~", page_up},
      {"\x1b[6~", page_down},
      {"\x1b[2~", insert},
      {"\x1b[3~", del},
      // Alt letters in either case, and Alt digits
      {"\x1b"
       "a",
       alt_a},
      {"\x1bN", alt_n},
      {"\x1bz", alt_z},
      {"\x1bq", alt_q},
      {"\x1bm", alt_m},
      {"\x1b"
       "1",
       alt_1},
  };
  for (const auto &c : cases) {
    const auto keys = decode(c.seq);
    ASSERT_EQ(keys.size(), 1u) << c.seq + 1;
    EXPECT_EQ(keys[0].ch, 0) << c.seq + 1;
    EXPECT_EQ(keys[0].scan, c.scan) << c.seq + 1;
  }
}

// What each family of terminals sends for the keys the door knows, key by key: xterm,
// tmux and screen (TERM=screen or tmux inside), and the Linux console. The Linux console
// sends F11/F12's sequences for Shift-F1/F2, so those two read as F11/F12 there.
struct FamilyKey {
  const char *seq;
  int scan;
};

void expect_family(const char *family, const std::vector<FamilyKey> &rows) {
  for (const FamilyKey &r : rows) {
    const auto got = decode(r.seq);
    ASSERT_EQ(got.size(), 1u) << family << " " << r.seq + 1;
    EXPECT_EQ(got[0].ch, 0) << family << " " << r.seq + 1;
    EXPECT_EQ(got[0].scan, r.scan) << family << " " << r.seq + 1;
  }
}

// Alt with each letter arrives as ESC and the letter in all three families.
void expect_alt_letters(const char *family) {
  const int scans[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                         49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  for (int i = 0; i < 26; ++i) {
    const std::string seq = std::string("\x1b") + char('a' + i);
    const auto got = decode(seq);
    ASSERT_EQ(got.size(), 1u) << family << " Alt-" << char('a' + i);
    EXPECT_EQ(got[0].scan, scans[i]) << family << " Alt-" << char('a' + i);
  }
}

// What xterm and tmux/screen send alike: the function keys, Shift with F1-F10, the cursor
// keys in normal and application mode, Page Up/Down, Insert and Delete.
std::vector<FamilyKey> xterm_like_keys() {
  using namespace keys::scan;
  return {{"\x1bOP", f1},           {"\x1bOQ", f2},
          {"\x1bOR", f3},           {"\x1bOS", f4},
          {"\x1b[15~", f5},         {"\x1b[17~", f6},
          {"\x1b[18~", f7},         {"\x1b[19~", f8},
          {"\x1b[20~", f9},         {"\x1b[21~", f10},
          {"\x1b[23~", f11},        {"\x1b[24~", f12},
          {"\x1b[1;2P", shift_f1},  {"\x1b[1;2Q", shift_f2},
          {"\x1b[1;2R", shift_f3},  {"\x1b[1;2S", shift_f4},
          {"\x1b[15;2~", shift_f5}, {"\x1b[17;2~", shift_f6},
          {"\x1b[18;2~", shift_f7}, {"\x1b[19;2~", shift_f8},
          {"\x1b[20;2~", shift_f9}, {"\x1b[21;2~", shift_f10},
          {"\x1b[A", up},           {"\x1b[B", down},
          {"\x1b[C", right},        {"\x1b[D", left},
          {"\x1bOA", up},           {"\x1bOB", down},
          {"\x1bOC", right},        {"\x1bOD", left},
          {"\x1b[5~", page_up},     {"\x1b[6~", page_down},
          {"\x1b[2~", insert},      {"\x1b[3~", del}};
}

TEST(Keys, XtermFamilyReachesThePcKeys) {
  using namespace keys::scan;
  std::vector<FamilyKey> rows = xterm_like_keys();
  // Home and End both ways
  rows.insert(rows.end(), {{"\x1b[H", home}, {"\x1bOH", home}, {"\x1b[F", end}, {"\x1bOF", end}});
  expect_family("xterm", rows);
  expect_alt_letters("xterm");
}

TEST(Keys, TmuxAndScreenFamilyReachesThePcKeys) {
  using namespace keys::scan;
  std::vector<FamilyKey> rows = xterm_like_keys();
  rows.insert(rows.end(), {{"\x1b[1~", home}, {"\x1b[4~", end}}); // Home and End as VT220 keys
  expect_family("screen", rows);
  expect_alt_letters("screen");
}

TEST(Keys, LinuxConsoleFamilyReachesThePcKeys) {
  using namespace keys::scan;
  expect_family("linux", {{"\x1b[[A", f1},
                          {"\x1b[[B", f2},
                          {"\x1b[[C", f3},
                          {"\x1b[[D", f4},
                          {"\x1b[[E", f5},
                          {"\x1b[17~", f6},
                          {"\x1b[18~", f7},
                          {"\x1b[19~", f8},
                          {"\x1b[20~", f9},
                          {"\x1b[21~", f10},
                          {"\x1b[23~", f11},
                          {"\x1b[24~", f12},
                          // Shift-F1/F2 send F11/F12 (kept as F11/F12); Shift-F3..F10 F13..F20
                          {"\x1b[25~", shift_f3},
                          {"\x1b[26~", shift_f4},
                          {"\x1b[28~", shift_f5},
                          {"\x1b[29~", shift_f6},
                          {"\x1b[31~", shift_f7},
                          {"\x1b[32~", shift_f8},
                          {"\x1b[33~", shift_f9},
                          {"\x1b[34~", shift_f10},
                          {"\x1b[A", up},
                          {"\x1b[B", down},
                          {"\x1b[C", right},
                          {"\x1b[D", left},
                          {"\x1b[1~", home},
                          {"\x1b[4~", end},
                          {"\x1b[5~", page_up},
                          {"\x1b[6~", page_down},
                          {"\x1b[2~", insert},
                          {"\x1b[3~", del}});
  expect_alt_letters("linux");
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
  EXPECT_EQ(esc_o[0].scan, keys::scan::alt_o);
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
  EXPECT_EQ(k.scan, keys::scan::f5);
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

// Malformed UTF-8 from a terminal is let through rather than lost: a sequence of the
// right shape gives the character it spells (overlong or not), a byte that starts no
// character or a sequence that breaks off stays the byte it is.
TEST(Keys, MalformedUtf8IsTakenLeniently) {
  struct Case {
    const char *what;
    std::string bytes;
    std::vector<int> chars;
  } cases[] = {
      {"overlong three-byte B", "\xe0\x81\x82", {'B'}},
      {"overlong NUL", std::string("\xe0\x80\x80!", 4), {'!'}},
      {"surrogate: no code page 437 form", "\xed\xa0\x80!", {'!'}},
      {"past U+10FFFF", "\xf4\x90\x80\x80!", {'!'}},
      {"C1 is no lead", "\xc1\xa9", {0xC1, 0xA9}},
      {"F5 is no lead", "\xf5\x80", {0xF5, 0x80}},
      {"lone continuation",
       "\x80"
       "a",
       {0x80, 'a'}},
      {"broken two-byte", "\xc3!", {0xC3, '!'}},
      {"broken three-byte", "\xe2\x94!", {0xE2, 0x94, '!'}},
      {"cut short by ESC", "\xc3\x1b[A", {0xC3, 0}},
      {"unfinished at the time-out", "\xe2\x94", {0xE2, 0x94}},
  };
  for (const Case &c : cases) {
    std::vector<int> got;
    for (const keys::PcKey &k : decode(c.bytes))
      got.push_back(k.ch);
    EXPECT_EQ(got, c.chars) << c.what;
  }
  // A character split across reads waits for its rest.
  keys::Decoder d;
  keys::PcKey k;
  keys::feed(d, "\xe2", 0);
  EXPECT_FALSE(keys::next_key(d, k, 10));
  keys::feed(d, "\x94\x82", 20);
  ASSERT_TRUE(keys::next_key(d, k, 20));
  EXPECT_EQ(k.ch, 0xB3);
}

TEST(Keys, TerminfoStringsAreAddedWithoutOverridingKnownOnes) {
  keys::add_sequence("\x1b[99~", keys::scan::f5);
  keys::add_sequence("\x1b[A", keys::scan::down);
  EXPECT_EQ(keys::lookup("\x1b[99~"), keys::scan::f5);
  EXPECT_EQ(keys::lookup("\x1b[A"), keys::scan::up);
  const auto k = decode("\x1b[99~");
  ASSERT_EQ(k.size(), 1u);
  EXPECT_EQ(k[0].scan, keys::scan::f5);
}

} // namespace
