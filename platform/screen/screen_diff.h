// What changed between two screens, as a pure function: the runs of cells a renderer
// must paint and where the cursor goes. Knows no terminal; the renderer paints the result.
#pragma once

#include "platform/screen/screen_model.h"

#include <vector>

namespace screen_diff {

// Cells column .. column + length - 1 of one row, to be painted from the new screen.
struct Run {
  int row = 0, column = 0, length = 0;
  bool operator==(const Run &) const = default;
};

struct Changes {
  std::vector<Run> runs; // top to bottom, left to right, none empty or touching another
  int cursor_column = 0, cursor_row = 0; // the new screen's cursor (0-based)
  bool cursor_moved = false;
};

// What turns a terminal showing `before` into one showing `after`: every stretch of cells
// whose character or attribute differs. With no before (nullptr: nothing on the terminal
// can be trusted), every row is one whole run and the cursor counts as moved.
Changes changes(const screen_model::Screen *before, const screen_model::Screen &after);

} // namespace screen_diff
