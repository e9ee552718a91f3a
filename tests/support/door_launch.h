// Test support: the one way tests and benches start the door: its caller's line, local
// keys, screen dump, interpreter, environment and deadline, made into one Command.
#pragma once

#include "tests/support/process.h"

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace test_support {

// How the caller's line reaches the door (what VELMORAN_COM1 says).
enum class LineKind {
  none,   // no line named (a LOCAL call, or COM1 given in env)
  device, // a device the door opens: a pty's slave
  stdio,  // the terminal at `device` as the door's controlling terminal and standard files
  telnet, // a socket handed down at descriptor `number`
};

struct DoorLine {
  LineKind kind = LineKind::none;
  std::string device = {}; // device, stdio: the terminal's path
  int socket = -1;         // telnet: our end of it
  int number = 5;          // telnet: its number in the door
};

struct DoorLaunch {
  std::vector<std::string> args = {}; // after the program's path
  std::string dir = {};               // the door's folder, its working directory
  DoorLine line = {};
  std::string keys = {};                       // the local keys' file or FIFO; empty: none
  std::string screen_dump = {};                // where the door writes its screen; empty: nowhere
  std::string comspec = {};                    // COMSPEC; empty: the built velmcmd
  std::string program = {};                    // empty: the built velmoran
  std::map<std::string, std::string> env = {}; // set last, over everything above
  std::vector<std::string> unset = {};         // removed last
  std::chrono::milliseconds deadline{60000};
  bool keep_stderr = true; // false: the door's standard error goes to /dev/null
};

// The door's command. The program and the interpreter are checked first (a missing one
// throws std::runtime_error naming the path); every variable of the door's that the launch
// does not set is removed, so that the test's own environment never reaches the door.
Command door_command(const DoorLaunch &d);
// start(door_command(d)): the door's output is collected by finish.
Process launch_door(const DoorLaunch &d);

} // namespace test_support
