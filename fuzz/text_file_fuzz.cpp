// Fuzz target: the text-file reader on any file, with the inline buffer or a larger one
// of a size the input picks, by whole lines and by 80-character lines.
#include "common/text_file.h"
#include "fuzz/fuzz_support.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::uint8_t how = data[0];
  const std::string name = fuzz_support::put("TEXT", fuzz_support::text(data + 1, size - 1));
  std::vector<unsigned char> buffer(std::size_t(how >> 2) * 7 + 1);
  text_file::TextFile f;
  text_file::text_assign(f, name);
  if (how & 1)
    text_file::text_set_buffer(f, buffer.data(), buffer.size());
  fuzz_support::check(text_file::text_reset(f) == 0, "the file opens");
  const bool short_lines = how & 2;
  std::string line;
  std::size_t lines = 0;
  while (!text_file::text_eof(f)) {
    int r = short_lines ? text_file::text_read_line_max(f, line, 80)
                        : text_file::text_read_line(f, line);
    fuzz_support::check(r == 0, "a read of a plain file succeeds");
    fuzz_support::check(line.size() <= (short_lines ? 80u : 255u), "a line stays within its limit");
    fuzz_support::check(++lines <= size, "every line read takes a byte");
  }
  text_file::text_read_line(f, line);
  fuzz_support::check(line == "\x1a", "past the end a line is Ctrl-Z");
  text_file::text_close(f);
  return 0;
}
