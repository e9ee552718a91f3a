// Test support: the door sees only what its launch says: each of its own variables is
// either set from the launch or removed, and a missing program fails the launch loudly.
#include "tests/support/door_launch.h"

#include "tests/support/programs.h"

namespace test_support {

namespace {

// The variables the door reads for its line, keys, screen and logging.
const char *const door_variables[] = {"VELMORAN_COM1",
                                      "VELMORAN_COM2",
                                      "VELMORAN_LOCAL_KEYS",
                                      "VELMORAN_SCREEN_DUMP",
                                      "VELMORAN_CHARSET",
                                      "VELMORAN_CONSOLE_DIR",
                                      "ZELDEBUG"};

std::string com1_of(const DoorLine &line) {
  switch (line.kind) {
  case LineKind::device:
    return line.device;
  case LineKind::stdio:
    return "stdio";
  case LineKind::telnet:
    return "telnet:" + std::to_string(line.number);
  case LineKind::none:
    break;
  }
  return {};
}

} // namespace

Command door_command(const DoorLaunch &d) {
  Command c{.argv = {d.program.empty() ? built_door() : require_program(d.program)},
            .cwd = d.dir,
            .keep_stderr = d.keep_stderr,
            .deadline = d.deadline};
  c.argv.insert(c.argv.end(), d.args.begin(), d.args.end());
  c.env["COMSPEC"] = d.comspec.empty() ? built_interpreter() : d.comspec;
  if (const std::string com1 = com1_of(d.line); !com1.empty())
    c.env["VELMORAN_COM1"] = com1;
  if (!d.keys.empty())
    c.env["VELMORAN_LOCAL_KEYS"] = d.keys;
  if (!d.screen_dump.empty())
    c.env["VELMORAN_SCREEN_DUMP"] = d.screen_dump;
  if (d.line.kind == LineKind::stdio)
    c.terminal = d.line.device;
  if (d.line.kind == LineKind::telnet)
    c.pass.emplace_back(d.line.socket, d.line.number);
  for (const auto &[name, value] : d.env)
    c.env[name] = value;
  for (const char *name : door_variables)
    if (!c.env.count(name))
      c.unset.emplace_back(name);
  for (const std::string &name : d.unset) {
    c.env.erase(name);
    c.unset.push_back(name);
  }
  return c;
}

Process launch_door(const DoorLaunch &d) {
  return start(door_command(d));
}

} // namespace test_support
