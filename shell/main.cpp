// velmcmd, the command interpreter COMSPEC names: "/C LINE" runs one command line and
// ends with its exit code; without arguments it hands over to the sysop's own shell.
#include "platform/process/signals.h"
#include "shell/host_io.h"
#include "shell/interpreter.h"
#include "shell/names.h"
#include "shell/sysop_shell.h"

#include <cstdlib>
#include <string>

namespace {

constexpr const char *usage =
    "Usage: velmcmd /C COMMAND LINE   (no arguments: the sysop's shell)\n";

} // namespace

int main(int argc, char **argv) {
  if (argc < 2)
    return sysop_shell::run();
  // The door hands its argument text over as words; "/C" may also be glued to the
  // command ("/CECHO"), as the DOS interpreter allowed.
  std::string first = argv[1];
  if (first.size() < 2 || !names::same_ignoring_case(first.substr(0, 2), "/C")) {
    host_io::print(2, usage);
    return 1;
  }
  std::string line = first.substr(2);
  for (int i = 2; i < argc; ++i)
    line += (line.empty() ? "" : " ") + std::string(argv[i]);
  signals::ignore_interrupts();
  interpreter::run_line(line, host_io::Streams{});
  return interpreter::exit_code & 0xFF;
}
