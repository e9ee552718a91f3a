// The command tail is split on blanks as DOS splits it; the caller's line reaches the
// child only as a handed-over descriptor, never as its standard files.
#include "runtime/outside.h"

#include "common/short_text.h"
#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_names.h"
#include "platform/process/process.h"
#include "platform/screen/local_screen.h"
#include "runtime/call_values.h"
#include "runtime/core/port.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace outside {

Local local;

void Local::reset() {
  *this = Local{};
}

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

// The number the caller's line has in the child (VELMORAN_LINE_FD).
constexpr int line_fd_in_child = 3;

// The caller's line for the child: its descriptor at a number of its own and the
// variables that name it. The door reads no byte of the line while the child runs (the
// port reads only when asked); the child's standard files are never the line.
process::Handover line_handover() {
  process::Handover h;
  int fd = -1;
  endpoint::LineKind kind = endpoint::LineKind::raw;
  if (!port::line_handover(fd, kind))
    return h;
  h.descriptors.push_back({fd, line_fd_in_child});
  h.environment.push_back({"VELMORAN_LINE_FD", std::to_string(line_fd_in_child)});
  h.environment.push_back({"VELMORAN_LINE_KIND", endpoint::kind_name(kind)});
  return h;
}

// Runs the interpreter on the sysop's terminal: it is handed over, then repainted.
process::SpawnResult run_on_terminal(const std::string &program,
                                     const std::vector<std::string> &words,
                                     const process::Handover &handover) {
  if (!local_screen::terminal_active())
    return process::spawn_and_wait(program, words, process::StandardFiles::null_device, nullptr,
                                   handover);
  local_screen::suspend_terminal();
  process::SpawnResult spawned =
      process::spawn_and_wait(program, words, process::StandardFiles::inherit, nullptr, handover);
  local_screen::resume_terminal();
  return spawned;
}

static_assert(process::ended_normally == ended_normally &&
              process::ended_by_signal == ended_by_signal);

} // namespace

CommandResult run_command(std::string_view argument_text, Console console) {
  ShortText<255> tail = argument_text;
  dos_names::Resolved r = dos_names::resolve(call_values::comspec.view());
  if (r.dos_error)
    return CommandResult{r.dos_error, 0};
  if (r.device != dos_names::Device::none)
    return CommandResult{dos_errors::file_not_found, 0};
  const std::vector<std::string> words = tail_words(tail.view());
  const process::Handover handover = line_handover();
  process::SpawnResult spawned;
  if (console == Console::terminal) {
    spawned = run_on_terminal(r.host, words, handover);
  } else {
    spawned = process::spawn_and_wait(r.host, words, process::StandardFiles::captured,
                                      local_screen::dos_console_write, handover);
    // What the child wrote is drawn as any output is: at once when the last draw is a
    // redraw interval old (a long job), else with the next output or before the next
    // wait for a key, so that a short job costs the terminal no frame of its own.
    local_screen::refresh();
  }
  return CommandResult{spawned.start_error, spawned.exit_code};
}

void halt_program(int exit_code) {
  if (local.hooks.end_program)
    local.hooks.end_program(exit_code);
  std::exit(exit_code);
}

} // namespace outside
