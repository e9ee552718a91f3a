// The settings a caller's line had before the door took it (terminal settings and file
// status flags), and putting them back on every way out, signal handlers included.
#pragma once

namespace line_restore {

// Keeps fd's present settings (its terminal settings when it is a terminal, and its
// file status flags) before the door changes them; a second save of the same fd keeps
// the first. False when no place is free (a handful of lines at once).
bool save(int fd);

// Puts fd's kept settings back and forgets them (before the descriptor is closed or
// handed back). Nothing when none are kept.
void restore(int fd);

// Puts every kept setting back, and keeps them (a later restore_all does it again).
// Async-signal-safe: the fault path and the runtime's end path call it; it also runs at
// exit() once anything is kept.
void restore_all();

} // namespace line_restore
