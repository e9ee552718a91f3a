// Fuzz target: bytes written to the ANSI console, split where the first byte says (input
// may arrive split at any byte), onto a fresh screen model.
#include "fuzz/fuzz_support.h"
#include "platform/screen/ansi_console.h"
#include "platform/screen/screen_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::size_t piece = std::size_t(data[0] % 16) + 1;
  std::string_view bytes = fuzz_support::text(data + 1, size - 1);
  screen_model::reset(0x07);
  ansi_console::reset();
  for (std::size_t at = 0; at < bytes.size(); at += piece)
    ansi_console::write(bytes.substr(at, piece));
  fuzz_support::check(
      screen_model::cursor_column() >= 0 && screen_model::cursor_column() < screen_model::columns &&
          screen_model::cursor_row() >= 0 && screen_model::cursor_row() < screen_model::rows,
      "the cursor stays on the screen");
  return 0;
}
