// The key decoder: bytes from the sysop's terminal become PC keys; characters (UTF-8 as code
// page 437) are plain keys, special and Alt keys extended ones (character 0, then the scan code).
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

// PC scan codes of the extended keys: the byte that follows the 0 of an extended key.
namespace scan {
// Alt with a letter, by the keyboard's rows.
constexpr std::uint8_t alt_q = 16, alt_w = 17, alt_e = 18, alt_r = 19, alt_t = 20, alt_y = 21,
                       alt_u = 22, alt_i = 23, alt_o = 24, alt_p = 25;
constexpr std::uint8_t alt_a = 30, alt_s = 31, alt_d = 32, alt_f = 33, alt_g = 34, alt_h = 35,
                       alt_j = 36, alt_k = 37, alt_l = 38;
constexpr std::uint8_t alt_z = 44, alt_x = 45, alt_c = 46, alt_v = 47, alt_b = 48, alt_n = 49,
                       alt_m = 50;
// F1-F10 are 59-68 in order; Shift-F1-F10 84-93.
constexpr std::uint8_t f1 = 59, f2 = 60, f3 = 61, f4 = 62, f5 = 63, f6 = 64, f7 = 65, f8 = 66,
                       f9 = 67, f10 = 68;
constexpr std::uint8_t shift_f1 = 84, shift_f2 = 85, shift_f3 = 86, shift_f4 = 87, shift_f5 = 88,
                       shift_f6 = 89, shift_f7 = 90, shift_f8 = 91, shift_f9 = 92, shift_f10 = 93;
constexpr std::uint8_t f11 = 133, f12 = 134;
// The cursor and editing keys.
constexpr std::uint8_t home = 71, up = 72, page_up = 73, left = 75, right = 77, end = 79, down = 80,
                       page_down = 81, insert = 82, del = 83;
// Alt-1 .. Alt-9, Alt-0 are 120-129 in order; then Alt-minus and Alt-equals.
constexpr std::uint8_t alt_1 = 120, alt_0 = 129, alt_minus = 130, alt_equals = 131;
} // namespace scan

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
