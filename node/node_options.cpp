// One table of options, each with the rule that takes its value; --trust replaces the
// loopback default with the addresses given, each checked to be an address.
#include "node/node_options.h"

#include "platform/port/peer_address.h"

#include <cstring>

namespace node_options {

// Turns the command line into Options, or into a message saying what is wrong. parse walks the
// words once, finds each option in option_table and calls its function, which checks the value
// where needed and stores the result. An empty string means success at each step, and the first
// message ends the walk. Fields are stored as the walk goes, so after a message the Options may be
// partly filled.
const char *const usage_text =
    "Usage: velmoran-node [OPTIONS] DOOR_DIR\n"
    "Runs the Velmoran door for one caller on standard input and output, as a listener\n"
    "(socat, inetd, a systemd socket with Accept=yes) hands the connection over. Takes the\n"
    "first free node DOOR_DIR/nodes/N, writes the caller's drop files there, runs the door\n"
    "and cleans the node when it ends. DOOR_DIR holds VELMORAN.CNF, VELMORAN.DB and the\n"
    "board's files.\n"
    "\n"
    "Options:\n"
    "  --nodes N        how many callers at once (default 4, at most 255)\n"
    "  --line KIND      telnet (default), raw, or rlogin (the caller's name from the\n"
    "                   rlogin handshake, taken only from trusted peers)\n"
    "  --guest NAME     the account of callers nobody named (default GUEST)\n"
    "  --trust ADDR     a peer whose rlogin names are believed; repeat for more\n"
    "                   (default 127.0.0.1 and ::1)\n"
    "  --help           show this text\n"
    "  --version        show the version\n"
    "\n"
    "Exit codes: 0 the call ended, 1 the caller could not be served (busy, refused,\n"
    "the node or the door could not be started), 2 wrong command line.\n";

namespace {

using Apply = std::string (*)(Options &, const std::string &value);

// The table's rows drive parse: apply gets an empty value when takes_value is false.
struct OptionEntry {
  const char *name;
  bool takes_value;
  Apply apply;
};

std::string take_nodes(Options &o, const std::string &v) {
  // The length and digit tests come first because std::stoi throws on text without a number; three
  // digits also cannot overflow. "256" passes them and fails the range, while "007" is taken as 7.
  if (v.empty() || v.size() > 3 || v.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(v) < 1 || std::stoi(v) > most_nodes)
    return "--nodes takes a number from 1 to " + std::to_string(most_nodes) + ", not \"" + v + "\"";
  o.nodes = std::stoi(v);
  return "";
}

struct LineName {
  const char *name;
  Line line;
};
constexpr LineName line_names[] = {
    {"telnet", Line::telnet}, {"raw", Line::raw}, {"rlogin", Line::rlogin}};

std::string take_line(Options &o, const std::string &v) {
  for (const LineName &l : line_names)
    if (v == l.name) {
      o.line = l.line;
      return "";
    }
  return "--line takes telnet, raw or rlogin, not \"" + v + "\"";
}

std::string take_guest(Options &o, const std::string &v) {
  o.guest = v;
  return "";
}

std::string take_trust(Options &o, const std::string &v) {
  // An empty result marks text that is no address, such as "localhost"; otherwise the canonical
  // form is stored, not the text as typed.
  const std::string address = peer_address::canonical(v);
  if (address.empty())
    return "--trust takes an IPv4 or IPv6 address, not \"" + v + "\"";
  o.trusted.push_back(address);
  return "";
}

constexpr OptionEntry option_table[] = {
    {"--nodes", true, take_nodes},
    {"--line", true, take_line},
    {"--guest", true, take_guest},
    {"--trust", true, take_trust},
    {"--help", false,
     [](Options &o, const std::string &) { return (o.help = true, std::string()); }},
    {"--version", false,
     [](Options &o, const std::string &) { return (o.version = true, std::string()); }},
};

} // namespace

std::string parse(const std::vector<std::string> &args, Options &options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    // An empty word or a lone "-" counts as a folder name, not an option.
    if (arg.size() < 2 || arg[0] != '-') {
      if (!options.door_dir.empty())
        return "one DOOR_DIR only, not also \"" + arg + "\"";
      options.door_dir = arg;
      continue;
    }
    const OptionEntry *option = nullptr;
    for (const OptionEntry &o : option_table)
      if (arg == o.name)
        option = &o;
    if (!option)
      return "unknown option \"" + arg + "\"";
    std::string value;
    if (option->takes_value) {
      if (i + 1 >= args.size())
        return arg + " needs a value";
      // The next word is taken whatever it looks like, so "--guest --help" names the guest
      // "--help" and shows no help. Advancing i keeps the value from being read again as an
      // option.
      value = args[++i];
    }
    const std::string wrong = option->apply(options, value);
    if (!wrong.empty())
      return wrong;
  }
  // The default waits until the walk is over, because take_trust only appends: set earlier, the
  // loopback addresses would stay trusted beside those given.
  if (options.trusted.empty())
    options.trusted = {"127.0.0.1", "::1"};
  if (!options.help && !options.version && options.door_dir.empty())
    return "no DOOR_DIR given";
  return "";
}

} // namespace node_options
