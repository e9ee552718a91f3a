// The terminfo entry of a terminal type, loaded for one look at its cursor addressing and
// let go again, so that the renderer's own start later finds nothing of it.
#include "platform/screen/terminal_type.h"

#include <curses.h>
#include <term.h>

namespace terminal_type {

bool addresses_cursor(const char *term) {
  int err = 0;
  TERMINAL *before = cur_term;
  if (!term || !*term || setupterm(term, 1, &err) != OK)
    return false;
  const char *cup = tigetstr("cup");
  const bool addressable = cup && cup != reinterpret_cast<char *>(-1) && *cup;
  del_curterm(cur_term);
  set_curterm(before);
  return addressable;
}

} // namespace terminal_type
