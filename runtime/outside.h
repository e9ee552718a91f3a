// Outside programs: run_command starts the command interpreter named by COMSPEC
// and waits for it; halt_program ends the door at once, leaving nothing set behind.
#pragma once

#include <cstdint>
#include <string_view>

namespace outside {

// What halt_program reaches above this module, installed by start-up.
struct Hooks {
  void (*end_program)(int exit_code) = nullptr; // unset: the process ends at once
  bool operator==(const Hooks &) const = default;
};
struct Local {
  Hooks hooks;
  void reset();
  bool operator==(const Local &) const = default;
};
extern Local local;

struct CommandResult {
  int start_error = 0;         // 0 when the interpreter ran; else the DOS error of the start
  std::uint16_t exit_code = 0; // termination type in the high byte, exit code in the low
};

// Termination types of the high byte of exit_code.
inline constexpr std::uint8_t ended_normally = 0;
inline constexpr std::uint8_t ended_by_signal = 1; // the low byte holds the signal number

// Whom an outside program talks to on its standard files (never the caller's line).
enum class Console {
  // The door's screen, as DOS shows a program's output: input /dev/null, output and
  // error through the ANSI console onto the local screen; the door's screen stays up.
  screen,
  // The sysop's terminal itself, handed over and repainted after (the sysop's shell);
  // /dev/null when the screen is not on a terminal.
  terminal,
};

// Runs comspec with the argument text (at most 255 characters) as its command
// tail and waits.
CommandResult run_command(std::string_view argument_text, Console console = Console::screen);

// True when the result means the program ran and ended with exit code 0.
inline bool succeeded(const CommandResult &r) {
  return r.start_error == 0 && r.exit_code == 0;
}

// Ends the program at once with the exit code: nothing is written back, but the
// local terminal, the port and every lock are released.
[[noreturn]] void halt_program(int exit_code);

} // namespace outside
