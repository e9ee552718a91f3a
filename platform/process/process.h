// Starting outside programs and waiting for them: the child's argument words, standard
// files, handed descriptors, environment and signal actions, exit codes, deadlines, stopping.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace process {

// A descriptor of ours the child gets at the number it expects (the caller's line, say).
// It reaches the child even when ours is close-on-exec.
struct PassedDescriptor {
  int from = -1;     // ours
  int child_fd = -1; // the child's number: above 2, each used once
};

// A variable the child finds in its environment, over this process's value if any.
struct EnvironmentEntry {
  std::string name, value;
};

// What a child is handed beyond its standard files.
struct Handover {
  std::vector<PassedDescriptor> descriptors;
  std::vector<EnvironmentEntry> environment; // on top of this process's environment
};

// A program to start. Every child starts with the default action for the interrupt,
// quit, hang-up, broken-pipe and terminate signals and no signal blocked, whatever the
// parent did with them.
struct Spawn {
  std::string path;                // the program's host path, not searched on PATH
  std::vector<std::string> argv;   // argv[0] included
  int in = 0, out = 1, err = 2;    // become the child's standard input, output and error
  std::vector<int> close_in_child; // descriptors the child must not inherit
  bool null_device = false;        // all three standard files on /dev/null instead
  Handover handover;
};

// Starts the program; gives its process id, or -1 with the DOS error of the failed
// start (a missing program 2, one that may not run 5, no descriptor free 4) in
// last_error(). Any number of descriptors may be open, under any descriptor limit: a
// source that a later move would overwrite is first copied to a free number.
int start(const Spawn &s);
int last_error();

// Waits for the child to end: its exit code, or 128 + the signal that ended it.
int wait_exit(int pid);
// As wait_exit, but gives up after ms milliseconds: false when the child still runs.
bool wait_exit_within(int pid, int ms, int &code);
// Ends a child: asks it (SIGTERM), then forces it (SIGKILL) after grace_ms. Gives its
// exit code as wait_exit does.
int stop(int pid, int grace_ms);

// A connected pair of stream sockets, both close-on-exec.
bool socket_pair(int fds[2]);

// What the child's standard input, output and error are.
enum class StandardFiles {
  inherit,     // the parent's own (the sysop's terminal)
  null_device, // all three on /dev/null
  captured,    // input /dev/null; output and error one pipe, read by the parent
};

// Takes what a captured child wrote, in pieces as they come.
using OutputSink = void (*)(std::string_view bytes);

struct SpawnResult {
  int start_error = 0;         // 0 when the program ran; else the DOS error of the start
  std::uint16_t exit_code = 0; // termination type in the high byte, exit code in the low
};

// Termination types of the high byte of exit_code.
inline constexpr std::uint8_t ended_normally = 0;
inline constexpr std::uint8_t ended_by_signal = 1; // the low byte holds the signal number

// Runs the program with args as argv[1..] (argv[0] is the program) and waits for it.
// While it runs the terminal's interrupt and quit keys reach only the child. With
// captured files every byte the child writes goes to sink until it ends; what is still
// readable then is taken too, but a program it left running in the background (holding
// the pipe) is not waited for. The handover's descriptors and variables reach the child.
SpawnResult spawn_and_wait(const std::string &program, const std::vector<std::string> &args,
                           StandardFiles files, OutputSink sink = nullptr,
                           const Handover &handover = {});

} // namespace process
