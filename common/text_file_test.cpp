// Tests of the text-file device: the line rules, opens and their I/O results,
// appends over an end-of-file mark, buffered writes and the checked forms.
#include "common/text_file.h"

#include "common/dos_file.h"
#include "common/io_error.h"
#include "tests/support/file_layer.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace text_file;

class TextFileTest : public FileLayerTest {
protected:
  std::vector<std::string> read_lines(const std::string &bytes, int count) {
    put("in.txt", bytes);
    TextFile f;
    text_assign(f, path("in.txt"));
    EXPECT_EQ(text_reset(f), 0);
    std::vector<std::string> got;
    std::string line;
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(text_read_line(f, line), 0);
      got.push_back(line);
    }
    text_close(f);
    return got;
  }
};

const std::string Z(1, ctrl_z);

TEST_F(TextFileTest, LineRules) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"one\r\ntwo\r\n", {"one", "two", Z, Z}},
      {"lone\nlf\n", {"lone", "lf", Z}},
      {"a\rb\r\n", {"ab", Z}},         // a CR anywhere is dropped
      {"\r\n\r\nx", {"", "", "x", Z}}, // empty lines stay empty; no final CR LF
      {"last\x1a", {"last", Z, Z}},    // Ctrl-Z ends the line and the file
      {"ab\x1a"
       "cd\r\n",
       {"ab", Z, Z}},
      {"\x1a"
       "after\r\n",
       {Z, Z}}, // a line that starts with Ctrl-Z
      {"", {Z, Z}},
      {"tab\there\x01\r\n", {"tab\there\x01"}}, // other control characters stay
  };
  for (const Case &c : cases)
    EXPECT_EQ(read_lines(c.bytes, int(c.lines.size())), c.lines) << c.bytes;
}

TEST_F(TextFileTest, LongLinesContinueOrAreSkipped) {
  std::string long_line = std::string(255, 'a') + std::string(45, 'b') + "\r\nnext\r\n";
  EXPECT_EQ(read_lines(long_line, 3),
            (std::vector<std::string>{std::string(255, 'a'), std::string(45, 'b'), "next"}));
  // Exactly 255 characters are one whole line: no empty line follows it.
  EXPECT_EQ(read_lines(std::string(255, 'e') + "\r\nnext\r\n", 2),
            (std::vector<std::string>{std::string(255, 'e'), "next"}));

  put("cnf", std::string(100, 'c') + "\r\nsecond\r\n");
  TextFile f;
  text_assign(f, path("cnf"));
  ASSERT_EQ(text_reset(f), 0);
  std::string line;
  EXPECT_EQ(text_read_line_max(f, line, 80), 0);
  EXPECT_EQ(line, std::string(80, 'c'));
  EXPECT_EQ(text_read_line_max(f, line, 80), 0);
  EXPECT_EQ(line, "second");
  EXPECT_TRUE(text_eof(f));
  text_close(f);
}

TEST_F(TextFileTest, ExternalBufferReadsAcrossItsEdges) {
  std::string bytes;
  for (int i = 0; i < 500; ++i)
    bytes += "line " + std::to_string(i) + "\r\n";
  put("big", bytes);
  unsigned char buffer[8192];
  TextFile f;
  text_assign(f, path("big"));
  text_set_buffer(f, buffer, sizeof buffer);
  ASSERT_EQ(text_reset(f), 0);
  std::string line;
  int n = 0;
  while (!text_eof(f)) {
    ASSERT_EQ(text_read_line(f, line), 0);
    ASSERT_EQ(line, "line " + std::to_string(n++));
  }
  EXPECT_EQ(n, 500);
  text_close(f);
}

// A name longer than the 64 characters that messages quote still opens that file,
// never one named by its first 64 characters.
TEST_F(TextFileTest, LongNamesOpenTheWholeName) {
  const std::string name = std::string(70, 'n') + ".TXT";
  const std::string cut = name.substr(0, 64 - path("").size()); // path(cut) is 64 long
  put(name, "whole\r\n");
  put(cut, "cut\r\n");
  TextFile f;
  text_assign(f, path(name));
  EXPECT_EQ(f.name, path(name).substr(0, 64));
  ASSERT_EQ(text_reset(f), 0);
  std::string line;
  EXPECT_EQ(text_read_line(f, line), 0);
  EXPECT_EQ(line, "whole");
  text_close(f);
  ASSERT_EQ(text_rewrite(f), 0);
  EXPECT_EQ(text_write_line(f, "new"), 0);
  EXPECT_EQ(text_close(f), 0);
  EXPECT_EQ(get(name), "new\r\n");
  EXPECT_EQ(get(cut), "cut\r\n");
}

TEST_F(TextFileTest, OpensGiveTheDosErrorAsIoResult) {
  TextFile f;
  text_assign(f, path("MISSING.TXT"));
  EXPECT_EQ(text_reset(f), 2);
  EXPECT_TRUE(messages().empty()); // the open is silent
  text_assign(f, path("NODIR\\OUT.TXT"));
  EXPECT_EQ(text_rewrite(f), 3);
  EXPECT_EQ(messages().size(), 1u); // the create is not
  std::string line;
  EXPECT_EQ(text_read_line(f, line), 104);
  EXPECT_EQ(text_write(f, "x"), 105);
}

TEST_F(TextFileTest, WritesGoOutWhenTheBufferFillsAndAtClose) {
  TextFile f;
  text_assign(f, path("out.txt"));
  ASSERT_EQ(text_rewrite(f), 0);
  std::string expected;
  for (int i = 0; i < 40; ++i) {
    std::string text = "row " + std::to_string(i);
    EXPECT_EQ(text_write_line(f, text), 0);
    expected += text + "\r\n";
  }
  EXPECT_EQ(get("out.txt").size() % inline_size, 0u); // only whole buffers so far
  EXPECT_EQ(text_close(f), 0);
  EXPECT_EQ(get("out.txt"), expected);
}

TEST_F(TextFileTest, AppendReplacesTheEndMark) {
  put("CALLER", "first\r\n\x1a");
  TextFile f;
  text_assign(f, path("caller")); // found in another case
  ASSERT_EQ(text_append(f), 0);
  text_write_line(f, "second");
  text_close(f);
  EXPECT_EQ(get("CALLER"), "first\r\nsecond\r\n");

  text_assign(f, path("none"));
  EXPECT_EQ(text_append(f), 2);
}

void report(int code, std::string_view name) {
  fprintf(stderr, "trapped %d %.*s\n", code, int(name.size()), name.data());
  std::exit(99);
}

TEST_F(TextFileTest, CheckedFormsRaiseTheRunTimeIoError) {
  TextFile f;
  text_assign(f, path("VELMORAN.CNF"));
  EXPECT_EXIT(text_reset_checked(f), ::testing::ExitedWithCode(2),
              "I/O error 2 \\(file not found\\) on .*VELMORAN.CNF");
  io_error::set_handler(report);
  EXPECT_EXIT(text_reset_checked(f), ::testing::ExitedWithCode(99), "trapped 2 .*VELMORAN.CNF");
  io_error::set_handler(nullptr);
}

} // namespace

// A text file owns its descriptor: a move hands it over, the end of the owner closes it
// with the written bytes flushed.
TEST_F(TextFileTest, OwnsItsDescriptor) {
  int handle = -1;
  {
    TextFile first;
    text_assign(first, path("out.txt"));
    ASSERT_EQ(text_rewrite(first), 0);
    ASSERT_EQ(text_write(first, "kept"), 0);
    TextFile second = std::move(first);
    EXPECT_EQ(TextMode::closed, first.mode);
    handle = second.handle;
    TextFile third;
    third = std::move(second);
    EXPECT_EQ(handle, third.handle);
  }
  EXPECT_EQ("kept", get("out.txt"));
}
