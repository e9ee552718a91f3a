// Tests of command line splitting: words, quotes, redirections anywhere on the line,
// and characters that stay plain.
#include "shell/command_line.h"

#include <gtest/gtest.h>

namespace {

using command_line::RedirectKind;

// One row pairs a line with its whole expected parse; text is compared as well as words, so a row
// also pins which blanks and quotes survive.
struct Case {
  const char *line;
  std::vector<std::string> words;
  std::vector<command_line::Redirect> redirects;
  const char *text;
};

// The blanks in text are the subtle part. In the row with "out file", the blank before > and the
// one ending the file name are both kept, while the one after > goes with the redirection, so two
// blanks stand between x and y. A bare "" still counts as a word, an empty one.
TEST(CommandLine, SplitsWordsQuotesAndRedirections) {
  const Case cases[] = {
      {"PKUNZIP -O VELMORAN.DB A.0 C:\\WORK\\ >NUL",
       {"PKUNZIP", "-O", "VELMORAN.DB", "A.0", "C:\\WORK\\"},
       {{RedirectKind::output, "NUL"}},
       "PKUNZIP -O VELMORAN.DB A.0 C:\\WORK\\ "},
      {"  ECHO  a   b", {"ECHO", "a", "b"}, {}, "ECHO  a   b"},
      {"COPY \"my file.txt\" x", {"COPY", "my file.txt", "x"}, {}, "COPY \"my file.txt\" x"},
      {"ab\"c d\"e \"\"", {"abc de", ""}, {}, "ab\"c d\"e \"\""},
      {"sort<IN.TXT>>LOG.TXT",
       {"sort"},
       {{RedirectKind::input, "IN.TXT"}, {RedirectKind::append, "LOG.TXT"}},
       "sort"},
      {"ECHO x > \"out file\" y",
       {"ECHO", "x", "y"},
       {{RedirectKind::output, "out file"}},
       "ECHO x  y"},
      {"ECHO \"a>b\"", {"ECHO", "a>b"}, {}, "ECHO \"a>b\""},
      {"ECHO \"open to the end", {"ECHO", "open to the end"}, {}, "ECHO \"open to the end"},
      // Nothing but blanks, quotes and < > is special.
      {"x a;touch b & c | d `e` $(f) %g",
       {"x", "a;touch", "b", "&", "c", "|", "d", "`e`", "$(f)", "%g"},
       {},
       "x a;touch b & c | d `e` $(f) %g"},
      {"", {}, {}, ""},
  };
  for (const Case &c : cases) {
    command_line::Parsed p = command_line::parse(c.line);
    EXPECT_FALSE(p.error) << c.line;
    EXPECT_EQ(p.words, c.words) << c.line;
    EXPECT_EQ(p.redirects, c.redirects) << c.line;
    EXPECT_EQ(p.text, c.text) << c.line;
  }
}

// The offset has to follow the trimming of leading blanks: ECHO ends at 6 in the untrimmed text,
// and dropping 2 blanks makes it 4. NUL is gone from text, but the three blanks after it stay.
TEST(CommandLine, FirstWordEndMarksWhereTheCommandsTextStarts) {
  command_line::Parsed p = command_line::parse("  ECHO>NUL   hello  there");
  ASSERT_EQ(p.words.size(), 3u);
  EXPECT_EQ(p.text.substr(p.first_word_end), "   hello  there");
}

TEST(CommandLine, RedirectionWithoutFileNameIsAnError) {
  // Three of these lines end while a name is still awaited; in "> >y" the second > raises the
  // error, and the y that follows does not clear it.
  for (const char *line : {"ECHO x >", "ECHO x > ", "ECHO x > >y", "TYPE <"})
    EXPECT_TRUE(command_line::parse(line).error) << line;
}

} // namespace
