// The line's settings (handshake, port, speed) are read and dropped: the door's port driver
// owns them. sz is started directly on a socket pair pumped to the caller's line, its messages
// go to the local screen only, and one that outlives the line is stopped after a grace time.
#include "shell/dsz.h"

#include "platform/dos/host_file.h"
#include "platform/port/line_kinds.h"
#include "platform/port/line_pump.h"
#include "platform/process/process.h"
#include "shell/names.h"
#include "shell/path_search.h"
#include "shell/sender_messages.h"

#include <charconv>
#include <cstdlib>
#include <optional>

namespace dsz {

namespace {

constexpr int failed = 1;
constexpr int child_grace_ms = 3000; // time for the sender to end by itself after the line

// Option words: the name and how many words follow it. The line's settings belong to
// the door's port driver, so their values are taken and not applied.
struct OptionWord {
  std::string_view name;
  int values;
};
constexpr OptionWord option_words[] = {
    {"handshake", 1}, {"port", 1}, {"speed", 1}, {"z", 0}, {"restrict", 0}, {"d", 0},
};

// Option words with the value glued on: pB4096 and pb1 (one word in any letter case).
constexpr std::string_view glued_options[] = {"pb"};

struct CommandWord {
  std::string_view name;
  Protocol protocol;
  bool several_files;
};
constexpr CommandWord command_words[] = {
    {"sx", Protocol::xmodem, false},
    {"sz", Protocol::zmodem, true},
    {"sb", Protocol::ymodem_batch, true},
};

bool digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

const OptionWord *option_word(std::string_view w) {
  for (const OptionWord &o : option_words)
    if (names::same_ignoring_case(o.name, w))
      return &o;
  return nullptr;
}

// Option words are taken in any letter case, as the rest of the line is.
bool glued_option(std::string_view w) {
  for (std::string_view g : glued_options)
    if (w.size() > g.size() && names::same_ignoring_case(w.substr(0, g.size()), g) &&
        digits(w.substr(g.size())))
      return true;
  return false;
}

// The descriptor number in VELMORAN_LINE_FD, or -1 when the text is not one: only
// digits, and a number an int holds (a longer one must not wrap round to another line).
int line_descriptor(const char *text) {
  std::string_view t = text ? text : "";
  int fd = -1;
  if (!digits(t) || std::from_chars(t.data(), t.data() + t.size(), fd).ec != std::errc())
    return -1;
  return fd;
}

const CommandWord *command_word(std::string_view w) {
  for (const CommandWord &c : command_words)
    if (names::same_ignoring_case(c.name, w))
      return &c;
  return nullptr;
}

// Timeouts in tenths of a second: a sender that hears nothing gives up within seconds.
constexpr std::string_view timeout_tenths = "100";

} // namespace

Request parse(const std::vector<std::string> &words) {
  Request r;
  std::size_t i = 0;
  for (; i < words.size(); ++i) {
    if (const OptionWord *o = option_word(words[i])) {
      i += std::size_t(o->values);
      if (i >= words.size()) {
        r.error = "option " + std::string(o->name) + " needs a value";
        return r;
      }
    } else if (!glued_option(words[i])) {
      break;
    }
  }
  if (i == words.size()) {
    r.error = "no command given (sx, sx -k, sz, sb)";
    return r;
  }
  const CommandWord *c = command_word(words[i]);
  if (!c) {
    r.error = "unknown command or option " + words[i];
    return r;
  }
  r.protocol = c->protocol;
  for (++i; i < words.size(); ++i) {
    if (words[i].size() > 1 && words[i][0] == '-') {
      if (c->protocol == Protocol::xmodem && names::same_ignoring_case(words[i], "-k")) {
        r.protocol = Protocol::xmodem_1k;
        continue;
      }
      r.error = "unknown switch " + words[i];
      r.protocol = Protocol::none;
      return r;
    }
    r.files.push_back(words[i]);
  }
  if (r.files.empty() || (!c->several_files && r.files.size() > 1)) {
    r.error = r.files.empty() ? "no file to send" : "Xmodem sends one file";
    r.protocol = Protocol::none;
  }
  return r;
}

std::vector<std::string> sender_args(Protocol p, const std::vector<std::string> &host_files) {
  std::vector<std::string> args;
  switch (p) {
  case Protocol::xmodem:
    args = {"--xmodem"};
    break;
  case Protocol::xmodem_1k:
    args = {"--xmodem", "--1k"};
    break;
  case Protocol::ymodem_batch:
    args = {"--ymodem"};
    break;
  case Protocol::zmodem:
  case Protocol::none:
    break;
  }
  args.push_back("--timeout");
  args.push_back(std::string(timeout_tenths));
  args.insert(args.end(), host_files.begin(), host_files.end());
  return args;
}

int run(const std::vector<std::string> &words, const host_io::Streams &io) {
  Request r = parse(words);
  if (r.protocol == Protocol::none) {
    host_io::print(io.err, "DSZ: " + r.error + "\n");
    return failed;
  }
  const char *fd_text = std::getenv("VELMORAN_LINE_FD");
  const char *kind_text = std::getenv("VELMORAN_LINE_KIND");
  const line_kinds::Row *kind = kind_text && *kind_text ? line_kinds::find(kind_text)
                                                        : &line_kinds::row(line_kinds::Kind::raw);
  int line = line_descriptor(fd_text);
  if (line < 0 || !kind) {
    host_io::print(io.err, "DSZ: no caller's line (VELMORAN_LINE_FD and VELMORAN_LINE_KIND " +
                               line_kinds::names_text(false) + " are set by the door)\n");
    return failed;
  }
  if (!line_pump::is_open(line)) {
    host_io::print(io.err, "DSZ: the caller's line (descriptor " + std::to_string(line) +
                               ") is not open\n");
    return failed;
  }

  std::vector<std::string> hosts;
  for (const std::string &f : r.files) {
    std::string host;
    if (!names::to_host(f, host) || !host_file::is_plain_file(host)) {
      host_io::print(io.err, "DSZ: file not found: " + f + "\n");
      return failed;
    }
    hosts.push_back(host);
  }
  std::string sender = path_search::find_program("sz");
  if (sender.empty()) {
    host_io::print(io.err, "DSZ: the sender sz (lrzsz) is not on PATH\n");
    return failed;
  }

  int pair[2];
  if (!process::socket_pair(pair)) {
    host_io::print(io.err, "DSZ: cannot make a socket pair\n");
    return failed;
  }
  // The sender's messages reach the local screen through a relay: its progress line,
  // rewritten with every block, would otherwise be thousands of lines for the door to
  // draw while the transfer waits on them.
  int messages[2] = {-1, -1};
  const bool relayed = process::socket_pair(messages);
  process::Spawn s;
  s.path = sender;
  s.argv = {"sz"};
  for (std::string &a : sender_args(r.protocol, hosts))
    s.argv.push_back(a);
  s.in = s.out = pair[1];
  s.err = relayed ? messages[1] : io.err; // to the local screen, never to the caller
  s.close_in_child = {line, pair[0]};
  if (relayed)
    s.close_in_child.push_back(messages[0]);
  int pid = process::start(s);
  host_file::close(pair[1]);
  if (relayed)
    host_file::close(messages[1]);
  std::optional<sender_messages::Relay> relay;
  if (relayed)
    relay.emplace(messages[0], io.err);
  if (pid < 0) {
    relay.reset();
    if (relayed)
      host_file::close(messages[0]);
    host_file::close(pair[0]);
    host_io::print(io.err, "DSZ: cannot start " + sender + "\n");
    return failed;
  }

  line_pump::Result pumped = line_pump::pump(line, kind->kind, pair[0]);
  int code = 0;
  switch (pumped.ending) {
  case line_pump::Ending::child_done:
    if (!process::wait_exit_within(pid, child_grace_ms, code))
      code = process::stop(pid, 1000);
    if (!pumped.drained)
      host_io::print(io.err, "DSZ: the line did not take the last bytes\n");
    break;
  case line_pump::Ending::line_lost:
    // What the receiver said last has been handed over; the sender may still finish.
    if (!process::wait_exit_within(pid, child_grace_ms, code))
      code = process::stop(pid, 1000);
    host_io::print(io.err, "DSZ: the caller's line was lost\n");
    break;
  case line_pump::Ending::stopped:
    code = process::stop(pid, 1000);
    if (code == 0)
      code = failed;
    break;
  }
  host_file::close(pair[0]);
  relay.reset(); // the sender has ended: its last messages are shown
  if (relayed)
    host_file::close(messages[0]);
  if (code != 0)
    host_io::print(io.err, "DSZ: transfer failed (" + std::to_string(code) + ")\n");
  return code;
}

} // namespace dsz
