// The sender's messages: whole lines kept, the progress line rewritten with CR shown at
// most once an interval, and what the screen would show of it kept at the end.
#include "shell/sender_messages.h"

#include "platform/dos/host_file.h"
#include "platform/process/process.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

using namespace sender_messages;

TEST(SenderMessages, ALineShowsFromItsLastCarriageReturn) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"Sending: A.ZIP\n", "Sending: A.ZIP\n"},
      {"\rBytes Sent:  1024\rBytes Sent:  2048", "\rBytes Sent:  2048"},
      {"\rBytes Sent:  1024\rBytes Sent:  2048\nTransfer complete\n",
       "\rBytes Sent:  2048\nTransfer complete\n"},
      {"a\r\nb\r", "\r\n\r"},
      {"", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.out, collapse(c.in)) << c.in;
}

TEST(SenderMessages, ProgressIsShownAtMostOnceAnIntervalAndNothingIsLost) {
  Throttle t;
  std::string shown;
  int showings = 0;
  // A thousand blocks in one second, an error line among them.
  for (int i = 1; i <= 1000; ++i) {
    std::string bytes = "\rBytes Sent: " + std::to_string(i * 1024);
    if (i == 500)
      bytes += "\nRetry 1: bad CRC\n";
    const std::string out = take(t, bytes, i);
    showings += !out.empty();
    shown += out;
  }
  shown += rest(t);
  EXPECT_LE(showings, 1000 / int(progress_interval_ms) + 1);
  EXPECT_NE(std::string::npos, shown.find("Retry 1: bad CRC\n"));
  EXPECT_EQ("\rBytes Sent: 1024000", shown.substr(shown.rfind('\r')));
}

TEST(SenderMessages, TheRelayShowsEverythingOnceTheWriterCloses) {
  int from[2], to[2];
  ASSERT_TRUE(process::socket_pair(from));
  ASSERT_TRUE(process::socket_pair(to));
  {
    Relay relay(from[0], to[1]);
    const std::string text = "Sending: A.ZIP\n\rBytes Sent: 1\rBytes Sent: 2";
    ASSERT_EQ(ssize_t(text.size()), ::write(from[1], text.data(), text.size()));
    host_file::close(from[1]);
    relay.finish(10000);
  }
  host_file::close(to[1]);
  std::string got;
  char buffer[256];
  for (ssize_t n; (n = ::read(to[0], buffer, sizeof buffer)) > 0;)
    got.append(buffer, std::size_t(n));
  EXPECT_EQ("Sending: A.ZIP\n", got.substr(0, 15));
  EXPECT_EQ("\rBytes Sent: 2", got.substr(got.rfind('\r')));
  host_file::close(from[0]);
  host_file::close(to[0]);
}
