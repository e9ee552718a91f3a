// Starting an outside program and waiting for it: its argument words, its standard
// files, the start error as a DOS error and the exit code with its termination type.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace process {

// What the child's standard input, output and error are.
enum class StandardFiles {
  inherit,     // the parent's own (the sysop's terminal)
  null_device, // all three on /dev/null
};

struct SpawnResult {
  int start_error = 0;         // 0 when the program ran; else the DOS error of the start
  std::uint16_t exit_code = 0; // termination type in the high byte, exit code in the low
};

// Termination types of the high byte of exit_code.
inline constexpr std::uint8_t ended_normally = 0;
inline constexpr std::uint8_t ended_by_signal = 1; // the low byte holds the signal number

// Runs the program (a host path, not searched on PATH) with args as argv[1..] and
// waits for it. While it runs the terminal's interrupt and quit keys reach only the
// child; the child starts with the default action for the interrupt, quit, hang-up,
// broken-pipe and terminate signals, whatever the parent did with them.
SpawnResult spawn_and_wait(const std::string &program, const std::vector<std::string> &args,
                           StandardFiles files);

} // namespace process
