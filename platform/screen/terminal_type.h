// Whether a terminal type can show the door's screen, asked of terminfo apart from the
// screen library's drawing (its terminfo header defines names the renderer uses).
#pragma once

namespace terminal_type {

// True when terminfo knows the type and its entry can move the cursor to any cell
// ("cup"). A type it does not know, or one that cannot (dumb, a printing terminal),
// would show the door's screen as a blank that never changes.
bool addresses_cursor(const char *term);

} // namespace terminal_type
