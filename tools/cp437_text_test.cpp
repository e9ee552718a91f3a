// Tests of the source-text conversion: UTF-8 to code page 437, text taken byte
// for byte when it is not UTF-8, CR LF line ends, and the door's line rules.
#include "tools/cp437_text.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp437Text, ConvertsTextFiles) {
  struct Case {
    const char *source;
    const char *dos;
    int unmapped;
  } cases[] = {
      {"a\nb", "a\r\nb\r\n", 0},               // last line gets its end
      {"a\r\n\r\nb\r\n", "a\r\n\r\nb\r\n", 0}, // empty lines stay
      {"\xEF\xBB\xBF"
       "Caf\xC3\xA9 \xC2\xBD",
       "Caf\x82 \xAB\r\n", 0}, // BOM dropped; é, ½
      {"\xE2\x80\x9C"
       "full\xE2\x80\x9D \xE2\x80\x94",
       "\"full\" -\r\n", 0},                               // editor quotes, dash
      {"\xE2\x82\xAC 5", "? 5\r\n", 1},                    // the euro sign has no form
      {"Caf\x82\n\xC4\xC4", "Caf\x82\r\n\xC4\xC4\r\n", 0}, // already code page 437
      {"", "", 0},
      // Long ASCII runs on either side of converted characters, across eight-byte words.
      {"0123456789abcdefgh\xC3\xA9ijklmnopqrstu\xC2\xBD\xC2\xBDxy",
       "0123456789abcdefgh\x82ijklmnopqrstu\xAB\xABxy\r\n", 0},
      {"0123456789abcdefghij\x82", "0123456789abcdefghij\x82\r\n", 0}, // not UTF-8
  };
  for (const Case &c : cases) {
    const cp437_text::Converted out = cp437_text::to_dos_text(c.source);
    EXPECT_EQ(out.text, c.dos) << c.source;
    EXPECT_EQ(out.unmapped, c.unmapped) << c.source;
  }
}

TEST(Cp437Text, SplitsLinesAsTheDoorReadsThem) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(cp437_text::split_lines("A\r\nB\r\n"), (Lines{"A", "B"}));
  EXPECT_EQ(cp437_text::split_lines("A\r\n\r\nB"), (Lines{"A", "", "B"}));
  EXPECT_EQ(cp437_text::split_lines("A\r\n\x1A"
                                    "B\r\n"),
            (Lines{"A"}));
  EXPECT_EQ(cp437_text::to_utf8("Caf\x82"), "Caf\xC3\xA9");
}

} // namespace
