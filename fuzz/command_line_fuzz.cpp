// Fuzz target: a command line as velmcmd /C gets it, split into words and redirections;
// the words then read as DSZ's option words, as a transfer line would give them.
#include "fuzz/fuzz_support.h"
#include "shell/command_line.h"
#include "shell/dsz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  command_line::Parsed p = command_line::parse(fuzz_support::text(data, size));
  fuzz_support::check(p.first_word_end <= p.text.size(), "the command word lies in the text");
  if (!p.words.empty())
    dsz::parse(std::vector<std::string>(p.words.begin() + 1, p.words.end()));
  return 0;
}
