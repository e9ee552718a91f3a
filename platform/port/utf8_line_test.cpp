// Tests of the UTF-8 caller's translation: code page 437 out as UTF-8 (controls as they
// are, box characters as glyphs), UTF-8 in as code page 437, split and broken sequences.
#include "platform/port/utf8_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8Line, OutgoingGlyphsAndControls) {
  EXPECT_EQ("\x1b[1;33mHi\r\n\a\b\t", utf8_line::to_utf8("\x1b[1;33mHi\r\n\a\b\t"));
  EXPECT_EQ("\u2554\u2550\u2557\u2588\u2591\u00e9", utf8_line::to_utf8("\xc9\xcd\xbb\xdb\xb0\x82"));
}

TEST(Utf8Line, RoundTripOfEveryHighByte) {
  for (int b = 0x80; b < 0xff; ++b) {
    utf8_line::Decoder d;
    const std::string byte(1, char(b));
    EXPECT_EQ(byte, utf8_line::to_cp437(d, utf8_line::to_utf8(byte))) << b;
  }
}

TEST(Utf8Line, SequenceSplitAcrossReads) {
  const std::string typed = "a\u2554b\u00e9\u2588c"; // 1, 3, 1, 2, 3, 1 bytes
  for (std::size_t cut = 0; cut <= typed.size(); ++cut) {
    utf8_line::Decoder d;
    std::string out = utf8_line::to_cp437(d, typed.substr(0, cut));
    out += utf8_line::to_cp437(d, typed.substr(cut));
    EXPECT_EQ("a\xc9"
              "b\x82\xdb"
              "c",
              out)
        << "cut at " << cut;
  }
}

TEST(Utf8Line, UnknownAndMalformedBecomeQuestionMarks) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"\u20ac", "?"},       // the euro sign: not in code page 437
      {"\U0001F600x", "?x"}, // four bytes, none in code page 437
      {"\x80x", "?x"},       // a continuation byte alone
      {"\xc3x", "?x"},       // a sequence cut short by ASCII
      {"\xc0\x81", "??"},    // overlong lead byte
      {"\xe0\x81\x81", "?"}, // overlong three-byte form of 'A'
      {"\xed\xa0\x80", "?"}, // a surrogate
      {"\xff\xfe", "??"},
  };
  for (const Case &c : cases) {
    utf8_line::Decoder d;
    EXPECT_EQ(c.out, utf8_line::to_cp437(d, c.in)) << c.in;
  }
}

} // namespace
