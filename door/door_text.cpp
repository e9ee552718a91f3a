// A path is WorkDir, a backslash and the name, in the door's DOS form; a colour is the
// display's code, empty when ANSI is off or the colour is already set.
#include "door/door_text.h"

#include "common/door_config.h"
#include "runtime/display.h"
#include "runtime/input.h"

namespace door_text {

std::string joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view p : parts)
    text += p;
  return text;
}

std::string colour(int index) {
  return std::string(display::colour_code(index).view());
}

std::string work_path(std::string_view name) {
  return joined({door_config::config.WorkDir.view(), "\\", name});
}

void read_answer() {
  input::input_line(0);
  input::next_word();
}

} // namespace door_text
