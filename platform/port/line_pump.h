// Moving a transfer program's bytes between its socket and the caller's line through the
// line kind's transfer stack, everything drained to the line, a lost line noticed at once.
#pragma once

#include "platform/port/line_kinds.h"

namespace line_pump {

enum class Ending {
  child_done, // the program closed its side (it has ended)
  line_lost,  // hang-up, end of file or an error on the line
  stopped,    // the interpreter was told to end (SIGTERM, SIGHUP)
};

struct Result {
  Ending ending = Ending::child_done;
  bool drained = true; // everything the program sent reached the line
};

// True when fd is an open descriptor (the line the door handed down).
bool is_open(int fd);

// Pumps until the program closes child_fd or the line is lost. The line is set to raw
// mode (a terminal) and non-blocking meanwhile, and put back as it was. On a lost line
// what the line brought is still handed over and the program's input is closed, so that
// it ends on its own if it can.
Result pump(int line_fd, line_kinds::Kind kind, int child_fd);

} // namespace line_pump
