// Batch files: read line by line with @, ECHO ON/OFF, %0-%9, %% and %VAR%; the exit code
// is the last program's. A batch named inside a batch takes its place, as in DOS.
#pragma once

#include "shell/host_io.h"

#include <string>
#include <string_view>
#include <vector>

namespace batch {

// Runs the batch file; params[0] is its name as typed (%0), then %1-%9.
int run(const std::string &host_path, std::vector<std::string> params, const host_io::Streams &io);

bool running();
// Ends the running batch after its current line and goes on with this one.
void chain(const std::string &host_path, std::vector<std::string> params);

// The lines of a batch file: LF or CR LF ends a line, Ctrl-Z ends the file.
std::vector<std::string> lines_of(const std::string &text);
// The line with %0-%9, %% and %VAR% replaced (an unknown variable gives nothing; a lone
// % stays as it is).
std::string expand(std::string_view line, const std::vector<std::string> &params);

} // namespace batch
