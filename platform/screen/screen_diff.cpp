// With no screen before, every row is one run and the cursor counts as moved; otherwise a run
// is a longest stretch of differing cells within one row, in row and then column order.
#include "platform/screen/screen_diff.h"

#include <cstring>
#include <type_traits>

namespace screen_diff {

// Rows are compared as bytes: a cell is its two bytes and nothing else.
static_assert(std::has_unique_object_representations_v<screen_model::Cell>);

Changes changes(const screen_model::Screen *before, const screen_model::Screen &after) {
  using screen_model::columns;
  using screen_model::rows;
  Changes out;
  out.cursor_column = after.cursor_column;
  out.cursor_row = after.cursor_row;
  if (!before) {
    for (int r = 0; r < rows; ++r)
      out.runs.push_back({r, 0, columns});
    out.cursor_moved = true;
    return out;
  }
  out.cursor_moved =
      before->cursor_column != after.cursor_column || before->cursor_row != after.cursor_row;
  for (int r = 0; r < rows; ++r) {
    // Most rows of a frame are as they were: one comparison of the whole row settles them.
    if (std::memcmp(before->cells[r], after.cells[r], sizeof(screen_model::Cell) * columns) == 0)
      continue;
    for (int c = 0; c < columns;) {
      if (before->cells[r][c] == after.cells[r][c]) {
        ++c;
        continue;
      }
      const int start = c;
      while (c < columns && !(before->cells[r][c] == after.cells[r][c]))
        ++c;
      out.runs.push_back({r, start, c - start});
    }
  }
  return out;
}

} // namespace screen_diff
