// A process's identity from /proc: the start time in field 22 of its stat line, the
// boot id of the kernel; a process that cannot be read is not running.
#include "platform/process/identity.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace identity {

namespace {

std::string boot_id() {
  std::ifstream in("/proc/sys/kernel/random/boot_id");
  std::string id;
  std::getline(in, id);
  return id;
}

// The state letter and start time of a process; false when it is not there.
bool read_stat(std::int32_t pid, char &state, std::uint64_t &started) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line))
    return false;
  // The command name in parentheses may hold spaces: the fields count from its end.
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos)
    return false;
  std::istringstream fields(line.substr(close + 1));
  std::string skip;
  fields >> state;
  for (int field = 4; field < 22 && fields >> skip; ++field) {
  }
  return static_cast<bool>(fields >> started);
}

} // namespace

Identity self() {
  Identity me;
  me.pid = std::int32_t(getpid());
  char state = 0;
  read_stat(me.pid, state, me.started);
  me.boot = boot_id();
  return me;
}

bool running(const Identity &who) {
  if (who.pid <= 0 || who.boot != boot_id())
    return false;
  char state = 0;
  std::uint64_t started = 0;
  return read_stat(who.pid, state, started) && started == who.started && state != 'Z' &&
         state != 'X';
}

} // namespace identity
