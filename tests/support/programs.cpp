// Test support: a program is there only when it can be run; nothing stands in for a
// missing one, so a test that needs it cannot pass on a stand-in.
#include "tests/support/programs.h"

#include <stdexcept>
#include <unistd.h>

namespace test_support {

std::string program_path(const std::string &relative) {
  return std::string(VELMORAN_BUILD_DIR) + "/" + relative;
}

const std::string &require_program(const std::string &path) {
  if (access(path.c_str(), X_OK) != 0)
    throw std::runtime_error("program not built or not runnable: " + path);
  return path;
}

std::string built(const std::string &relative) {
  return require_program(program_path(relative));
}

std::string built_door() {
  return built("door/velmoran");
}
std::string built_interpreter() {
  return built("shell/velmcmd");
}
std::string built_mkdb() {
  return built("tools/velmoran-mkdb");
}
std::string built_editor() {
  return built("editor/velmedit");
}
std::string built_pcbconv() {
  return built("convert/pcbconv");
}

} // namespace test_support
