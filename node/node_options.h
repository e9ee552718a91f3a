// velmoran-node's command line: the number of nodes, the line kind, the guest's name,
// the peers trusted to name their callers over rlogin, and the door's folder.
#pragma once

#include <string>
#include <vector>

namespace node_options {

enum class Line { telnet, raw, rlogin };

struct Options {
  int nodes = 4;
  Line line = Line::telnet;
  std::string guest = "GUEST";
  std::vector<std::string> trusted; // canonical addresses; the loopback ones by default
  std::string door_dir;
  bool help = false;
  bool version = false;
};

inline constexpr int most_nodes = 255;

// Fills options from the words after the program's name; "" when they are good,
// otherwise what is wrong.
std::string parse(const std::vector<std::string> &args, Options &options);

extern const char *const usage_text;

} // namespace node_options
