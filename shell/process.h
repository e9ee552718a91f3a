// Starting outside programs for the interpreter: spawn with the command's streams, wait
// (optionally with a time limit), stop a child, socket pairs, and handing over to a shell.
#pragma once

#include <string>
#include <vector>

namespace process {

struct Spawn {
  std::string path;                // the program's host path
  std::vector<std::string> argv;   // argv[0] included
  int in = 0, out = 1, err = 2;    // become the child's standard input, output and error
  std::vector<int> close_in_child; // descriptors the child must not inherit
};

// Starts the program; gives its process id, or -1 with errno's value in last_error().
int start(const Spawn &s);
int last_error();

// Waits for the child to end: its exit code, or 128 + the signal that ended it.
int wait_exit(int pid);
// As wait_exit, but gives up after ms milliseconds: false when the child still runs.
bool wait_exit_within(int pid, int ms, int &code);
// Ends a child: asks it (SIGTERM), then forces it after grace_ms. Gives its exit code.
int stop(int pid, int grace_ms);

// A connected pair of stream sockets, both close-on-exec.
bool socket_pair(int fds[2]);

// The interpreter's own signal handling: a broken pipe is an error, not death, and the
// sysop's Ctrl-C and Ctrl-\ belong to the program in front (children get the defaults).
void ignore_interrupts();

// Replaces the interpreter with the program (the sysop's interactive shell); returns
// only when it could not be started.
void replace_with(const std::string &path, const std::vector<std::string> &argv);

} // namespace process
