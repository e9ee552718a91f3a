// What velmoran-mkdb tells the sysop: warnings and errors on standard error,
// the progress display for large trees, and the counts behind the exit code.
#pragma once

#include <string>
#include <string_view>

namespace mkdb_messages {

void set_quiet(bool quiet);     // no progress and no summary line
void set_progress(bool forced); // progress even for small trees
void warning(std::string_view text);
void error(std::string_view text);
int warning_count();
int error_count();

// Progress over `total` style files: a line at every tenth of the way, shown
// when the tree is large (or progress was forced) and not quiet.
void progress_start(int total);
void progress_step(std::string_view what);

// The closing summary on standard output (not when quiet).
void summary(std::string_view text);

} // namespace mkdb_messages
