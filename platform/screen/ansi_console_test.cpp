// Tests of the ANSI console: colours in PC order, cursor commands, erasing, wrap and
// scroll, control codes, and input split at every byte.
#include "platform/screen/ansi_console.h"
#include "platform/screen/screen_model.h"

#include <gtest/gtest.h>

namespace {

void fresh() {
  screen_model::reset(0x07);
  ansi_console::reset();
}

struct Pos {
  int col, row; // 1-based, as the sequences count
};
Pos cursor() {
  return {screen_model::cursor_column() + 1, screen_model::cursor_row() + 1};
}

TEST(AnsiConsole, ColoursFollowPcOrderWithBoldAsIntensityAndBlinkAsBit7) {
  struct Case {
    const char *seq;
    int attr;
  } cases[] = {
      {"\x1b[31m", 0x04},         {"\x1b[34m", 0x01},        {"\x1b[36m", 0x03},
      {"\x1b[33m", 0x06},         {"\x1b[1;31m", 0x0C},      {"\x1b[32;1m", 0x0A},
      {"\x1b[1;33;44m", 0x1E},    {"\x1b[5;37;41m", 0xC7},   {"\x1b[7m", 0x70},
      {"\x1b[1;7m", 0x78},        {"\x1b[8;32m", 0x00},      {"\x1b[1;31m\x1b[0m", 0x07},
      {"\x1b[1;31m\x1b[m", 0x07}, {"\x1b[1;31;0;32m", 0x02}, {"\x1b[44m\x1b[49m", 0x07},
  };
  for (const auto &c : cases) {
    fresh();
    ansi_console::write(c.seq);
    EXPECT_EQ(ansi_console::attribute(), c.attr) << c.seq + 1;
    ansi_console::write("x");
    EXPECT_EQ(screen_model::cell(0, 0).attr, c.attr) << c.seq + 1;
  }
}

TEST(AnsiConsole, CursorCommandsMoveAndStopAtTheEdges) {
  struct Case {
    const char *seq;
    Pos want;
  } cases[] = {
      {"\x1b[10;20H", {20, 10}},
      {"\x1b[5;7f", {7, 5}},
      {"\x1b[H", {1, 1}},
      {"\x1b[;5H", {5, 1}},
      {"\x1b[30;99H", {80, 25}},
      {"\x1b[0;0H", {1, 1}},
      {"\x1b[10;10H\x1b[3A", {10, 7}},
      {"\x1b[10;10H\x1b[A", {10, 9}},
      {"\x1b[10;10H\x1b[20A", {10, 1}},
      {"\x1b[10;10H\x1b[4B", {10, 14}},
      {"\x1b[10;10H\x1b[40B", {10, 25}},
      {"\x1b[10;10H\x1b[5C", {15, 10}},
      {"\x1b[10;10H\x1b[99C", {80, 10}},
      {"\x1b[10;10H\x1b[3D", {7, 10}},
      {"\x1b[10;10H\x1b[99D", {1, 10}},
      {"\x1b[3;4H\x1b[s\x1b[20;30H\x1b[u", {4, 3}},
  };
  for (const auto &c : cases) {
    fresh();
    ansi_console::write(c.seq);
    EXPECT_EQ(cursor().col, c.want.col) << c.seq + 1;
    EXPECT_EQ(cursor().row, c.want.row) << c.seq + 1;
  }
}

TEST(AnsiConsole, ClearScreenUsesTheAttributeAndHomes) {
  fresh();
  ansi_console::write("hello\x1b[12;40Hx\x1b[44m\x1b[2J");
  EXPECT_EQ(cursor().col, 1);
  EXPECT_EQ(cursor().row, 1);
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) {
      ASSERT_EQ(screen_model::cell(c, r).ch, ' ');
      ASSERT_EQ(screen_model::cell(c, r).attr, 0x17);
    }
}

TEST(AnsiConsole, EraseLineClearsFromTheCursorOnly) {
  fresh();
  ansi_console::write("abcdefgh\r\nsecond\x1b[1;4H\x1b[K");
  EXPECT_EQ(screen_model::row_text(0).substr(0, 8), "abc     ");
  EXPECT_EQ(screen_model::row_text(1).substr(0, 6), "second");
  EXPECT_EQ(cursor().col, 4);
}

TEST(AnsiConsole, WrapsAfterColumn80AndScrollsTheWholeScreenFromRow25) {
  fresh();
  ansi_console::write("top\x1b[25;1H");
  ansi_console::write(std::string(80, 'x'));
  // The 80th character wrapped the cursor off row 25: the whole screen moved up.
  EXPECT_EQ(cursor().col, 1);
  EXPECT_EQ(cursor().row, 25);
  EXPECT_EQ(screen_model::row_text(23), std::string(80, 'x'));
  EXPECT_EQ(screen_model::row_text(24), std::string(80, ' '));
  EXPECT_EQ(screen_model::row_text(0).substr(0, 3), "   "); // "top" scrolled away

  fresh();
  ansi_console::write("\x1b[5;75Habcdefgh");
  EXPECT_EQ(screen_model::row_text(4).substr(74), "abcdef");
  EXPECT_EQ(screen_model::row_text(5).substr(0, 2), "gh");

  fresh(); // wrap switched off: the last column is overwritten
  ansi_console::write("\x1b[=7l\x1b[1;79Habcd");
  EXPECT_EQ(screen_model::row_text(0).substr(78), "ad");
  EXPECT_EQ(cursor().row, 1);
}

TEST(AnsiConsole, ControlCodes) {
  fresh();
  ansi_console::write("ab\x07");
  EXPECT_EQ(screen_model::bells_rung(), 1);
  EXPECT_EQ(cursor().col, 3); // BEL does not move
  ansi_console::write("\r\x08\x08x");
  EXPECT_EQ(screen_model::row_text(0).substr(0, 2), "xb"); // BS stops at column 1
  ansi_console::write("\tT");
  EXPECT_EQ(screen_model::cell(8, 0).ch, 'T'); // TAB to the next multiple of 8
  ansi_console::write("\r\n\x03\x10");
  EXPECT_EQ(screen_model::cell(0, 1).ch, 0x03); // other controls show as glyphs
  EXPECT_EQ(screen_model::cell(1, 1).ch, 0x10);
}

// A TAB never moves past the next multiple of 8 and always ends, wrap on or off.
TEST(AnsiConsole, TabStopsAtTheLastColumnWhenWrapIsOff) {
  struct Case {
    const char *seq;
    Pos want;         // where the cursor ends
    const char *row1; // the end of row 1 from column 73
  } cases[] = {
      {"\x1b[=7l\x1b[1;80H\t", {80, 1}, "....... "},
      {"\x1b[=7l\x1b[1;80Hab\tx", {80, 1}, ".......x"},
      {"\x1b[=7l\x1b[1;73Hab\t", {80, 1}, "ab      "},
      {"\x1b[=7l\x1b[1;75H\tx", {80, 1}, "..     x"},
      {"\x1b[1;80H\t", {1, 2}, "....... "},
      {"\x1b[1;75H\tx", {2, 2}, "..      "},
  };
  for (const auto &c : cases) {
    fresh();
    ansi_console::write("\x1b[1;73H........");
    ansi_console::write(c.seq);
    EXPECT_EQ(cursor().col, c.want.col) << c.seq + 1;
    EXPECT_EQ(cursor().row, c.want.row) << c.seq + 1;
    EXPECT_EQ(screen_model::row_text(0).substr(72), c.row1) << c.seq + 1;
  }
}

TEST(AnsiConsole, UnknownSequencesAreDroppedAndStrayEscapesShow) {
  fresh();
  ansi_console::write("a\x1b[6n\x1b[?25lb\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18zc");
  EXPECT_EQ(screen_model::row_text(0).substr(0, 3), "abc");
  fresh();
  ansi_console::write("\x1b"
                      "7x");
  EXPECT_EQ(screen_model::cell(0, 0).ch, 0x1B);
  EXPECT_EQ(screen_model::cell(1, 0).ch, '7');
  EXPECT_EQ(screen_model::cell(2, 0).ch, 'x');
}

// Written whole, in two pieces or byte by byte: the same screen. Long runs of text cross
// the last column (wrapping twice, and from row 25 scrolling), and with wrap off pile up
// in the last column.
TEST(AnsiConsole, InputSplitAtAnyByteGivesTheSameScreen) {
  std::string run;
  for (int i = 0; i < 170; ++i)
    run += char('A' + i % 26);
  std::string every_glyph; // every byte that is not a control code, in order
  for (int b = 0x20; b <= 0xFF; ++b)
    every_glyph += char(b);
  const std::string text =
      "\x1b[2J\x1b[1;33;44mHello\x1b[0m\r\n\x1b[10;20Hmid\x1b[s"
      "\x1b[3A\x1b[5;31mred\x1b[u\x1b[Kend\x1b[1;1H\xC9\xCD\xBB\x07"
      "\x1b[12;75H0123456789\x1b[7mrev\x1b[m\x1b[14;30H" +
      run + "\x1b[25;70H" + run + "\x1b[=7l\x1b[3;60H" + run + "\x1b[=7h\x1b[18;5H" + every_glyph +
      "\x1b[1;37;41m\xB0\xB1\xB2" +
      "\xDB\xDB\xC4\xC4\xC4\xC4\x9F\x80\xFF\x7F\x1b[22;77Hwxyz\xC9\xCD" +
      // colour sequences of every shape: empty and capped values,
      // more values than a sequence keeps, one cut by a new ESC
      "\x1b[20;1H\x1b[;5;mA\x1b[00001;99999;32mB\x1b[8mC\x1b[27;28;7mD" +
      "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;36mE\x1b[0;4\x1b[35mF" +
      "\x1b[;m\x1b[mG\x1b[1\r;34mH\x1b[22;25;39;49mI" +
      // the sixteenth value takes in the rest: 36 and 44 are no colours here
      "\x1b[0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;1;36;44mJ";
  fresh();
  ansi_console::write(text);
  const std::string whole = screen_model::dump();
  const Pos whole_cursor = cursor();

  for (std::size_t cut = 1; cut < text.size(); ++cut) {
    fresh();
    ansi_console::write(text.substr(0, cut));
    ansi_console::write(text.substr(cut));
    ASSERT_EQ(screen_model::dump(), whole) << "split at " << cut;
  }
  fresh();
  for (char c : text)
    ansi_console::write(std::string(1, c));
  EXPECT_EQ(screen_model::dump(), whole);
  EXPECT_EQ(cursor().col, whole_cursor.col);
  EXPECT_EQ(cursor().row, whole_cursor.row);
}

// Each parser keeps its own place inside a sequence, colour and saved cursor, and writes
// only onto the screen it is given.
TEST(AnsiConsole, ParsersAreIndependentStateObjects) {
  fresh();
  screen_model::Screen a, b;
  ansi_console::Parser pa, pb;
  ansi_console::write(pa, a, "[1;3");      // a sequence left open on a
  ansi_console::write(pb, b, "[5;5Hb[s"); // b moves, writes, saves its cursor
  ansi_console::write(pa, a, "1mred");      // a's sequence finishes: bright red
  ansi_console::write(pb, b, "[1;1H[u!");
  EXPECT_EQ(screen_model::row_text(a, 0).substr(0, 3), "red");
  EXPECT_EQ(screen_model::cell(a, 0, 0).attr, 0x0C);
  EXPECT_EQ(pa.attr, 0x0C);
  EXPECT_EQ(screen_model::row_text(b, 4).substr(0, 6), "    b!");
  EXPECT_EQ(screen_model::cell(b, 4, 4).attr, 0x07);
  EXPECT_EQ(screen_model::row_text(b, 0), std::string(80, ' '));
  EXPECT_EQ(screen_model::text(), screen_model::text(screen_model::Screen{})); // door's: blank
  EXPECT_EQ(ansi_console::attribute(), 0x07);
}

// Plain text ends at the first byte that is neither a character shown as it is nor part of
// a whole colour sequence (or is the stop byte), wherever it falls in the run: the same
// end and width as a byte-by-byte reading.
TEST(AnsiConsole, PlainSpanEndsAtTheFirstOtherByteAnywhereInARun) {
  auto by_bytes = [](std::string_view t, char stop, int &width) {
    std::size_t i = 0;
    while (i < t.size()) {
      const auto b = static_cast<unsigned char>(t[i]);
      if (b >= 0x20 && t[i] != stop) {
        ++width, ++i;
        continue;
      }
      std::size_t k = i + 2;
      if (b != 0x1B || k >= t.size() || t[i + 1] != '[')
        break;
      while (k < t.size() && ((t[k] >= '0' && t[k] <= '9') || t[k] == ';'))
        ++k;
      if (k == t.size() || t[k] != 'm')
        break;
      i = k + 1;
    }
    return i;
  };
  const char *const enders[] = {"\r\n", "\x1b[2J", "\x01", "$", "\x1b[1;3", "\x1b", ""};
  for (const char stop : {'\0', '$'})
    for (const char *ender : enders)
      for (int before = 0; before <= 40; ++before)
        for (const bool coloured : {false, true}) {
          // Characters of every kind that is shown: letters, DEL, high bytes, a space.
          std::string t;
          for (int i = 0; i < before; ++i)
            t += "ab\x7f\xb0# z"[i % 7];
          if (coloured)
            t.insert(std::size_t(before / 2), "\x1b[0;1;33m");
          const std::size_t plain_end = t.size();
          t += ender;
          t += "tail";
          int width = 0, expected_width = 0;
          const std::size_t at = ansi_console::plain_span(t, 0, width, stop);
          const std::size_t expected = by_bytes(t, stop, expected_width);
          EXPECT_EQ(at, expected) << "stop " << int(stop) << ", ender " << int(ender[0])
                                  << ", before " << before << (coloured ? ", coloured" : "");
          EXPECT_EQ(width, expected_width);
          if (stop == '\0' && std::string_view(ender) == "\r\n") {
            EXPECT_EQ(at, plain_end); // the reference itself reads the line to its end
          }
        }
}

} // namespace
