// Fuzz target: the database builder's source text (UTF-8 or code page 437) turned into
// the door's form, split into lines as the door reads them, and shown back as UTF-8.
#include "fuzz/fuzz_support.h"
#include "tools/cp437_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::string_view source = fuzz_support::text(data, size);
  cp437_text::Converted name = cp437_text::to_cp437(source);
  cp437_text::to_utf8(name.text);
  cp437_text::Converted text = cp437_text::to_dos_text(source);
  fuzz_support::check(text.text.empty() || text.text.ends_with("\r\n"), "every line ends in CR LF");
  for (const std::string &line : cp437_text::split_lines(text.text))
    fuzz_support::check(line.find('\n') == std::string::npos, "a line holds no line end");
  return 0;
}
