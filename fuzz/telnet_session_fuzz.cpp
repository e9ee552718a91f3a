// Fuzz target: the door's telnet session on what a caller sends, in pieces the input
// chooses: the caller's data and our answers do not depend on how the bytes were split,
// answers are whole commands, none more often than the cap for its option.
#include "fuzz/fuzz_support.h"
#include "platform/port/telnet_session.h"

#include <array>

namespace {

constexpr std::uint8_t iac = 255;
constexpr std::size_t answer_cap = 8; // the most answers an option may get

std::pair<std::string, std::string> session(std::string_view bytes, std::size_t piece) {
  telnet_session::Session s;
  std::string replies = telnet_session::offer(s), data;
  for (std::size_t at = 0; at < bytes.size(); at += piece)
    data += telnet_session::input(s, bytes.substr(at, piece), replies);
  return {data, replies};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0)
    return 0;
  const auto [piece, bytes] = fuzz_support::pieces(data, size, 8);
  const auto whole = session(bytes, bytes.size() + 1);
  const auto split = session(bytes, piece);
  fuzz_support::check(whole == split, "the same data and answers in any pieces");
  fuzz_support::check(whole.first.size() <= bytes.size(), "the caller's data never grows");

  const std::string &replies = whole.second;
  fuzz_support::check(replies.size() % 3 == 0, "answers are three-byte commands");
  std::array<std::size_t, 256> per_option{};
  for (std::size_t at = 0; at < replies.size(); at += 3) {
    const auto verb = std::uint8_t(replies[at + 1]), option = std::uint8_t(replies[at + 2]);
    fuzz_support::check(std::uint8_t(replies[at]) == iac && verb >= 251 && verb <= 254,
                        "an answer is IAC WILL/WONT/DO/DONT option");
    fuzz_support::check(++per_option[option] <= answer_cap, "an option's answers are capped");
  }
  // What the door sends, read by a session of the same rules, is the data again apart
  // from the CR NUL and CR LF that a line end may become.
  const std::string sent = telnet_session::output(bytes);
  fuzz_support::check(session(sent, sent.size() + 1).first.size() <= bytes.size(),
                      "escaped output reads back no longer than it was");
  return 0;
}
