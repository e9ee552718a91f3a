// Test support: starts a program from an argument vector (never through a shell) with
// its own environment, folder, standard input and descriptors, and collects its output.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace test_support {

struct Command {
  std::vector<std::string> argv;            // argv[0]: a path, or a name looked up in PATH
  std::string cwd = {};                     // empty: the test's own folder
  std::map<std::string, std::string> env{}; // set in the child's environment
  std::vector<std::string> unset{};         // removed from the child's environment
  std::optional<std::string> input{};       // standard input's bytes; none: /dev/null
  bool join_stderr = true;                  // false: standard error goes to Outcome::error
  bool keep_stdout = true;                  // false: standard output goes to /dev/null
  bool keep_stderr = true;                  // false: standard error goes to /dev/null
  // Descriptors handed down: (ours, its number in the child). One given at 0, 1 or 2
  // takes the place of that standard stream and of what the fields above make of it.
  std::vector<std::pair<int, int>> pass{};
  // A terminal's path: the program runs in a session of its own with it as its
  // controlling terminal and as standard input, output and error (in place of the
  // fields above), as a login's forced command has it.
  std::string terminal = {};
  std::chrono::milliseconds deadline{60000}; // killed (SIGKILL) when it runs longer
};

struct Outcome {
  int status = -1; // the exit code; -1 when it did not start or did not end normally
  int signal = 0;  // the signal that ended it, or 0
  bool timed_out = false;
  std::string output; // standard output (with standard error when joined)
  std::string error;  // standard error, when kept apart
  double seconds = 0;
};

// A started program whose output is still to be collected.
struct Process {
  pid_t pid = -1;
  int in = -1, out = -1, err = -1; // our ends of its pipes, or -1
  std::string input;               // bytes still to feed its standard input
  std::chrono::steady_clock::time_point started{}, deadline{};
};

// Starts the program; pid stays -1 when it could not be started.
Process start(const Command &c);
// Feeds the input, collects the output until every writer of it has gone (the program
// and whatever it started), then waits for the program; kills it at the deadline.
Outcome finish(Process &p);
// start and finish.
Outcome run(const Command &c);

// In a child just forked (a pty's, or one with set-up of its own): takes the command's
// folder and environment and runs its program; ends the child with 126 or 127 when it
// cannot. Only argv, cwd, env and unset count here.
[[noreturn]] void exec_command(const Command &c);

// A word quoted for a POSIX shell.
std::string shell_quoted(const std::string &word);
// The command as one line for a shell (a terminal's pane): "cd DIR && env -u NAME ...
// NAME=VALUE ... [assignments] PROGRAM ARGS"; assignments are shell words as given.
// Only argv, cwd, env and unset count here.
std::string shell_line(const Command &c, const std::string &assignments = "");

// Starts a program in folder dir with its standard input and output on fd (a line's end)
// and its standard error on /dev/null; the caller waits for it. -1 when fork failed.
pid_t start_on(const std::vector<std::string> &argv, int fd, const std::string &dir);

// Starts a program in a session of its own with the terminal tty (a pty's slave) as its
// controlling terminal and standard files, TERM set to term, as a client program runs in
// a user's terminal. -1 when fork failed.
pid_t start_on_terminal(const std::vector<std::string> &argv, const std::string &tty,
                        const std::string &term);

} // namespace test_support
