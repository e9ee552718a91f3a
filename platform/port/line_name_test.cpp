// Tests of reading the text that names a COM port's line: each form, and the texts that
// are refused (with a message naming the forms), descriptor numbers strictly.
#include "platform/port/line_name.h"

#include <gtest/gtest.h>

namespace {

using line_name::Form;

// Each row also pins the fields its form leaves alone: fd stays -1, the path empty and the kind
// raw.
TEST(LineName, Forms) {
  struct Case {
    const char *text;
    Form form;
    int fd;
    const char *path;
    line_kinds::Kind kind = line_kinds::Kind::raw;
  };
  // Leading zeros are allowed, since the number is read in base ten: telnet:0004 gives descriptor
  // 4.
  const Case cases[] = {
      {"/dev/ttyS0", Form::device, -1, "/dev/ttyS0"},
      {"/dev/pts/7", Form::device, -1, "/dev/pts/7"},
      {"stdio", Form::stdio, -1, ""},
      {"fd:0", Form::descriptor, 0, ""},
      {"fd:17", Form::descriptor, 17, ""},
      {"telnet:3", Form::descriptor, 3, "", line_kinds::Kind::telnet},
      {"telnet:0004", Form::descriptor, 4, "", line_kinds::Kind::telnet},
  };
  for (const Case &c : cases) {
    line_name::Parsed p = line_name::parse(c.text);
    EXPECT_EQ(c.form, p.form) << c.text;
    EXPECT_EQ(c.fd, p.fd) << c.text;
    EXPECT_EQ(c.path, p.path) << c.text;
    EXPECT_EQ(c.kind, p.kind) << c.text;
    EXPECT_EQ("", p.error) << c.text;
  }
}

// from_chars alone would take -1, and would read 1x as 1, so these rest on the digits check before
// it. 2147483648 passes that check but is one more than a 32-bit int holds.
TEST(LineName, Refused) {
  const char *texts[] = {"",
                         "COM1",
                         "ttyS0",
                         "dev/ttyS0",
                         "stdio:",
                         "STDIO",
                         "fd:",
                         "fd:-1",
                         "fd:+3",
                         "fd: 3",
                         "fd:3 ",
                         "fd:1x",
                         "fd:99999999999",
                         "fd:0x10",
                         "telnet:",
                         "telnet:a",
                         "tcp:23",
                         "telnet:2147483648"};
  for (const char *t : texts) {
    line_name::Parsed p = line_name::parse(t);
    EXPECT_EQ(Form::none, p.form) << t;
    // The wording comes from the line kinds' table through names_text, so a kind added or moved
    // there changes the text expected here.
    EXPECT_NE(std::string::npos, p.error.find("fd:N or telnet:N")) << t << ": " << p.error;
  }
}

// COM ports count from 1 and ttyS devices from 0, so port 4 gives ttyS3.
TEST(LineName, DefaultIsTheSerialPort) {
  EXPECT_EQ("/dev/ttyS0", line_name::default_for(1));
  EXPECT_EQ("/dev/ttyS3", line_name::default_for(4));
}

} // namespace
