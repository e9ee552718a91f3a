// Outside programs: run_command starts the command interpreter named by COMSPEC
// and waits for it; halt_program ends the door at once, leaving nothing set behind.
#include "runtime/outside.h"

#include "common/short_text.h"
#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_names.h"
#include "platform/process/process.h"
#include "platform/screen/local_screen.h"
#include "runtime/startup.h"

#include <string>
#include <vector>

namespace outside {

namespace {

// The command tail as the interpreter's argument words: split on blanks, as a DOS
// program's start-up code splits its tail.
std::vector<std::string> tail_words(std::string_view tail) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < tail.size()) {
    while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\t'))
      ++i;
    std::size_t start = i;
    while (i < tail.size() && tail[i] != ' ' && tail[i] != '\t')
      ++i;
    if (i > start)
      words.emplace_back(tail.substr(start, i - start));
  }
  return words;
}

// Runs the interpreter on the sysop's terminal: it is handed over, then repainted.
process::SpawnResult run_on_terminal(const std::string &program,
                                     const std::vector<std::string> &words) {
  if (!local_screen::terminal_active())
    return process::spawn_and_wait(program, words, process::StandardFiles::null_device);
  local_screen::suspend_terminal();
  process::SpawnResult spawned =
      process::spawn_and_wait(program, words, process::StandardFiles::inherit);
  local_screen::resume_terminal();
  return spawned;
}

static_assert(process::ended_normally == ended_normally &&
              process::ended_by_signal == ended_by_signal);

} // namespace

CommandResult run_command(std::string_view argument_text, Console console) {
  ShortText<255> tail = argument_text;
  dos_names::Resolved r = dos_names::resolve(startup::comspec.view());
  if (r.dos_error)
    return CommandResult{r.dos_error, 0};
  if (r.device != dos_names::Device::none)
    return CommandResult{dos_errors::file_not_found, 0};
  const std::vector<std::string> words = tail_words(tail.view());
  process::SpawnResult spawned;
  if (console == Console::terminal) {
    spawned = run_on_terminal(r.host, words);
  } else {
    spawned = process::spawn_and_wait(r.host, words, process::StandardFiles::captured,
                                      local_screen::dos_console_write);
    local_screen::refresh_now();
  }
  return CommandResult{spawned.start_error, spawned.exit_code};
}

void halt_program(int exit_code) {
  startup::end_program(exit_code);
}

} // namespace outside
