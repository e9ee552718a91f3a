// Fuzz target: a batch file as any bytes, read into lines, each line's %0-%9, %% and
// %VAR% replaced and the result split as a command line. Nothing is run.
#include "fuzz/fuzz_support.h"
#include "shell/batch.h"
#include "shell/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool ready = [] {
    setenv("VELMFUZZ", "%1 >OUT", 1);
    return true;
  }();
  (void)ready;
  const std::vector<std::string> params{"RUN.BAT", "one", "%2", "\"quoted arg\"", ""};
  for (const std::string &line : batch::lines_of(std::string(fuzz_support::text(data, size)))) {
    fuzz_support::check(line.find('\n') == std::string::npos, "a line holds no line end");
    command_line::parse(batch::expand(line, params));
  }
  return 0;
}
