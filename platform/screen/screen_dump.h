// Writing the screen as text to a file for end-to-end tests, atomically, and the test
// side: reading a dump back and waiting until it shows a text.
#pragma once

#include <string>

namespace screen_dump {

// Writes the text to path through a temporary file beside it and a rename; a device or
// FIFO there is written as it stands, never replaced. False when the file cannot be
// written (the old dump then stays).
bool write_atomically(const std::string &path, const std::string &text);

// ---- For tests that run the door with VELMORAN_SCREEN_DUMP ----

// The whole dump file, or empty text when there is none yet.
std::string read(const std::string &path);
// Row 1-25 of a dump (80 UTF-8 glyphs, no line end); empty when the dump is short.
std::string row(const std::string &dump, int row);
// Waits up to timeout_ms for the dump to contain the text (UTF-8); gives the last dump
// read in *last when asked. Checks every few milliseconds, never longer than the deadline.
bool wait_for_text(const std::string &path, const std::string &text, int timeout_ms,
                   std::string *last = nullptr);

} // namespace screen_dump
