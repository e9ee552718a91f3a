// The key decoder: bytes from the sysop's terminal become PC keys; plain bytes stay as
// they are, special and Alt keys become extended keys (character 0, then the scan code).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace keys {

// A key as the BIOS gives it: ch 0 means an extended key, scan says which.
struct PcKey {
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;
};

// How long a lone ESC waits for the rest of a sequence before it counts as ESC.
constexpr int esc_timeout_ms = 100;

// Adds a sequence to the table (from terminfo); one that is already known keeps its
// first meaning. Empty sequences and ones not starting with ESC are ignored.
void add_sequence(std::string_view bytes, std::uint8_t scan);
// The scan code of a complete sequence, or -1.
int lookup(std::string_view bytes);

// Decoding state of one terminal.
struct Decoder {
  bool utf8 = true;    // multi-byte UTF-8 characters are mapped to code page 437
  std::string pending; // bytes of a sequence not finished yet
  std::int64_t pending_since_ms = 0;
  std::deque<PcKey> ready;
};

// Takes bytes that arrived at now_ms.
void feed(Decoder &d, std::string_view bytes, std::int64_t now_ms);
// The next decoded key; an unfinished sequence older than the ESC timeout is settled
// first (a lone ESC becomes ESC). False when no key is ready.
bool next_key(Decoder &d, PcKey &key, std::int64_t now_ms);
// Milliseconds until next_key can settle an unfinished sequence, or -1 when none waits.
int wait_ms(const Decoder &d, std::int64_t now_ms);

} // namespace keys
