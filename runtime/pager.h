// The pager above input: the "More:" pause on the display's line count, and text-file
// display with its macros and its stops.
#pragma once

#include <string>
#include <string_view>

namespace pager {

// What the pager reaches above itself, installed by start-up; unset, nothing happens.
struct Hooks {
  void (*flag_files)() = nullptr; // the More prompt's F: the caller's flagged files
  bool operator==(const Hooks &) const = default;
};

struct Local {
  Hooks hooks;
  void reset();
  bool operator==(const Local &) const = default;
};
extern Local local;

// The page pause; true when the caller's output is to stop now.
bool check_more();

// Shows a text file (base name up to 44 characters; the graphics variant NAME + "G"
// when ANSI is on and it exists). Mode 1: the ordinary display with macros; mode 2:
// plain lines, a leading ';' shown as a space (the log-off file, shown after the
// call has ended as long as the caller is still on the line). A missing file
// shows nothing.
void display_file(std::string_view name, int mode);
// Expands the macros of a collected file line, handles a clear-screen line, shows it
// and empties it.
void flush_file_line(std::string &line);

} // namespace pager
