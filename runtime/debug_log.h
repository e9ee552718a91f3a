// The debug log: a copy of everything sent to the caller, opened at start-up (ZELDEBUG)
// or by the sysop's Alt-F, in debug_log_name (DEBUG.OUT until the names are built).
#pragma once

#include "common/text_file.h"

#include <string_view>

namespace debug_log {

struct Local {
  text_file::TextFile file;
  void reset();
};
extern Local local;

// Appends to debug_log_name (or creates it) and sets debug_enabled.
void open();
// Does nothing unless it is open; a write failure is a run-time I/O error.
void close();
// Copies text (no line end added) into the log while it is open; a write failure is a
// run-time I/O error.
void write(std::string_view text);
// At the program's end: closes the log without reporting a failure.
void abandon();

} // namespace debug_log
