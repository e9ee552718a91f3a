// velmcmd, the command interpreter COMSPEC names: "/C LINE" runs one command line and
// ends with its exit code; without arguments it hands over to the sysop's own shell.
#include "platform/process/program_info.h"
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

constexpr const char *help_text =
    "Usage: velmcmd /C COMMAND LINE\n"
    "       velmcmd              the sysop's shell ($SHELL, else /bin/sh)\n"
    "\n"
    "The door's command interpreter, the program COMSPEC names. Runs one command\n"
    "line (never through /bin/sh) and ends with its exit code: COPY, ECHO, REM,\n"
    "DEL, REN, TYPE, CD, EXIT, SET, PKZIP -A, PKUNZIP -O, DSZ, NAME.BAT, or a\n"
    "program on PATH; >, >> and < take DOS names.\n"
    "  --help     show this text\n"
    "  --version  show the program's version\n"
    "See velmcmd(1).\n";

} // namespace

int main(int argc, char **argv) {
  if (program_info::answered(argc, argv, "velmcmd", help_text))
    return 0;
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
