// The sysop's console program (velmoran --console): attaches to a running door's console
// socket from any terminal, shows the door's screen, types its keys, detaches with Ctrl-].
#pragma once

#include <string>
#include <string_view>

namespace console_attach {

// The socket a target names: a node name (letters, digits, '-', '_') is that node's socket
// in $VELMORAN_CONSOLE_DIR, else in the current directory; anything else is a path: a
// socket itself, or a directory holding exactly one door socket. Empty, with the reason
// in error, when it names none.
std::string resolve(std::string_view target, std::string &error);

// Runs the console on this terminal until the sysop detaches (Ctrl-], which the door
// never sees), the door ends, or another console takes the node over. The terminal is
// given back on every way out. Only a socket served by the sysop's own user or root is
// attached. The exit code: 0 detached or the door ended, 1 no door to attach to (none
// serves the socket, or another user does) or the link lost, 2 a wrong target or no
// terminal.
int run(std::string_view target);

} // namespace console_attach
