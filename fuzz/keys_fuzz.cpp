// Fuzz target: the key decoder on bytes from the sysop's terminal, arriving in pieces
// at times the input chooses, with and without UTF-8 decoding.
#include "fuzz/fuzz_support.h"
#include "platform/screen/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0)
    return 0;
  keys::Decoder d;
  d.utf8 = data[0] & 1;
  const std::size_t piece = std::size_t(data[0] >> 1) % 8 + 1;
  std::string_view bytes = fuzz_support::text(data + 1, size - 1);
  std::int64_t now = 0;
  std::size_t keys_out = 0;
  keys::PcKey k;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    keys::feed(d, bytes.substr(at, piece), now);
    // The piece's first byte also moves the clock: some pieces come after the timeout.
    now += static_cast<unsigned char>(bytes[at]) % 4 == 0 ? keys::esc_timeout_ms + 1 : 1;
    while (keys::next_key(d, k, now))
      ++keys_out;
    fuzz_support::check(keys::wait_ms(d, now) >= -1, "a wait is -1 or a duration");
  }
  now += keys::esc_timeout_ms + 1;
  while (keys::next_key(d, k, now))
    ++keys_out;
  fuzz_support::check(keys::wait_ms(d, now) <= 0, "nothing waits once the timeout has passed");
  fuzz_support::check(keys_out <= 2 * bytes.size(), "at most one key per byte, two per sequence");
  return 0;
}
