// For tests only: puts the display's line count where the lines or the prompt before a
// case would have left it (the door itself gives it a value only through its meanings).
#pragma once

#include "runtime/display.h"

#include <cstdint>

namespace display {

inline void set_line_count_for_tests(std::int16_t n) {
  local.line_count = n;
}

} // namespace display
