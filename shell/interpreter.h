// Running one command line: redirections, the sysop's command map, built-ins, batch
// files and programs on PATH, and the exit code the interpreter ends with.
#pragma once

#include "shell/host_io.h"

#include <string_view>

namespace interpreter {

extern int exit_code;       // the code of the last program run (what the caller receives)
extern bool echo_on;        // batch lines are shown before they run
extern bool exit_requested; // EXIT was given: stop reading commands

// Runs one command line with the given streams (redirections on the line replace them).
void run_line(std::string_view line, const host_io::Streams &io);

} // namespace interpreter
