// The way out after a fault, safe inside a signal handler: files named in advance, lines
// appended or a file replaced with write(2) only, the terminal's settings put back, _exit.
#pragma once

#include <cstddef>
#include <string_view>

namespace fault_exit {

// The files the fault path may write, each named (as a host path) before any fault.
enum class File { error_report, caller_log, door_batch };
inline constexpr std::size_t path_max = 1024;
inline constexpr std::size_t text_max = 512;

// ---- Before a fault (not in a handler) ----

// Names the host file of a slot; an empty or overlong path leaves the slot unused.
void set_path(File file, std::string_view host_path);
// The bytes replace_prepared writes into the door batch (cut to text_max).
void set_prepared_text(File file, std::string_view bytes);
// Takes the terminal's settings now, before the screen changes them, to put back
// after a fault; fd is the terminal's descriptor.
void save_terminal(int fd);

// ---- In the handler: async-signal-safe only ----

// A wall-clock reading in seconds since 1970 (clock_gettime).
long long wall_seconds();
// Appends bytes to the slot's file, creating it when missing. When locked, the write
// holds an exclusive lock on the whole file and goes before the first Ctrl-Z of the
// file's last 128-byte block (a log that others append to the same way).
void append(File file, const char *bytes, std::size_t size, bool locked);
// Writes the slot's prepared bytes as the file's whole content (a regular file only).
void replace_with_prepared(File file);
// Leaves the screen's modes (attributes, cursor shown, keypad) and puts back the saved
// terminal settings; nothing when save_terminal was never called.
void restore_terminal();
// Writes bytes to the terminal saved by save_terminal (nothing without one).
void write_terminal(const char *bytes, std::size_t size);
[[noreturn]] void exit_now(int code);

} // namespace fault_exit
