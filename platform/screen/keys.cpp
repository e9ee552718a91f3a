// A sequence that may still grow waits for its next byte until the ESC timeout, then counts as
// it stands; an unknown complete CSI or SS3 sequence is dropped whole, anything else gives ESC
// and its bytes again. DEL becomes Backspace; an added sequence never replaces a known one.
#include "platform/screen/keys.h"

#include "platform/charset/cp437.h"
#include "platform/charset/utf8.h"

#include <vector>

namespace keys {

namespace {

struct Sequence {
  std::string bytes;
  std::uint8_t scan;
};

using namespace scan;

// Alt-A .. Alt-Z, and Alt-1 .. Alt-0, Alt-minus, Alt-equals (scan codes in order from alt_1).
constexpr std::uint8_t alt_letter_scan[26] = {
    alt_a, alt_b, alt_c, alt_d, alt_e, alt_f, alt_g, alt_h, alt_i, alt_j, alt_k, alt_l, alt_m,
    alt_n, alt_o, alt_p, alt_q, alt_r, alt_s, alt_t, alt_u, alt_v, alt_w, alt_x, alt_y, alt_z};
constexpr char alt_digits[] = "1234567890-=";

std::vector<Sequence> built_in() {
  std::vector<Sequence> t = {
      // Function keys: xterm/tmux/screen (SS3), VT220 and rxvt (CSI n ~), Linux console.
      {"\eOP", f1},
      {"\eOQ", f2},
      {"\eOR", f3},
      {"\eOS", f4},
      {"\e[11~", f1},
      {"\e[12~", f2},
      {"\e[13~", f3},
      {"\e[14~", f4},
      {"\e[[A", f1},
      {"\e[[B", f2},
      {"\e[[C", f3},
      {"\e[[D", f4},
      {"\e[[E", f5},
      {"\e[15~", f5},
      {"\e[17~", f6},
      {"\e[18~", f7},
      {"\e[19~", f8},
      {"\e[20~", f9},
      {"\e[21~", f10},
      {"\e[23~", f11},
      {"\e[24~", f12},
      // Shifted function keys: xterm and tmux with modifiers, older xterm and konsole.
      {"\e[1;2P", shift_f1},
      {"\e[1;2Q", shift_f2},
      {"\e[1;2R", shift_f3},
      {"\e[1;2S", shift_f4},
      {"\eO2P", shift_f1},
      {"\eO2Q", shift_f2},
      {"\eO2R", shift_f3},
      {"\eO2S", shift_f4},
      {"\e[15;2~", shift_f5},
      {"\e[17;2~", shift_f6},
      {"\e[18;2~", shift_f7},
      {"\e[19;2~", shift_f8},
      {"\e[20;2~", shift_f9},
      {"\e[21;2~", shift_f10},
      // Linux console and rxvt: Shift-F3..F10 send F13..F20 (Shift-F1/F2 are F11/F12).
      {"\e[25~", shift_f3},
      {"\e[26~", shift_f4},
      {"\e[28~", shift_f5},
      {"\e[29~", shift_f6},
      {"\e[31~", shift_f7},
      {"\e[32~", shift_f8},
      {"\e[33~", shift_f9},
      {"\e[34~", shift_f10},
      // Cursor keys in normal and application mode.
      {"\e[A", up},
      {"\e[B", down},
      {"\e[C", right},
      {"\e[D", left},
      {"\eOA", up},
      {"\eOB", down},
      {"\eOC", right},
      {"\eOD", left},
      // Editing keys: xterm (CSI/SS3 H F), VT220/tmux/screen/Linux (n ~), rxvt (7~ 8~).
      {"\e[H", home},
      {"\eOH", home},
      {"\e[1~", home},
      {"\e[7~", home},
      {"\e[F", end},
      {"\eOF", end},
      {"\e[4~", end},
      {"\e[8~", end},
      {"\e[5~", page_up},
      {"\e[6~", page_down},
      {"\e[2~", insert},
      {"\e[3~", del},
  };
  // Alt with a letter or digit arrives as ESC and the key (either case for letters).
  for (int i = 0; i < 26; ++i) {
    t.push_back({std::string("\e") + static_cast<char>('a' + i), alt_letter_scan[i]});
    t.push_back({std::string("\e") + static_cast<char>('A' + i), alt_letter_scan[i]});
  }
  for (int i = 0; alt_digits[i]; ++i)
    t.push_back({std::string("\e") + alt_digits[i], static_cast<std::uint8_t>(alt_1 + i)});
  return t;
}

std::vector<Sequence> &table() {
  static std::vector<Sequence> t = built_in();
  return t;
}

enum class Match { none, prefix, exact, exact_and_prefix };

Match match(std::string_view bytes, std::uint8_t &scan) {
  bool exact = false, prefix = false;
  for (const auto &s : table()) {
    std::string_view sv = s.bytes;
    if (sv == bytes) {
      if (!exact)
        scan = s.scan;
      exact = true;
    } else if (sv.size() > bytes.size() && sv.substr(0, bytes.size()) == bytes) {
      prefix = true;
    }
  }
  if (exact)
    return prefix ? Match::exact_and_prefix : Match::exact;
  return prefix ? Match::prefix : Match::none;
}

// A CSI or SS3 sequence that no table entry knows: is it still going on (parameter
// bytes so far), or complete (a final byte came)? Unknown complete sequences (mouse,
// modified keys we have no PC key for, paste marks) are dropped whole.
enum class Unknown { not_a_sequence, unfinished, complete };

Unknown unknown_sequence(std::string_view p) {
  if (p.size() < 2 || (p[1] != '[' && p[1] != 'O'))
    return Unknown::not_a_sequence;
  for (std::size_t i = 2; i < p.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(p[i]);
    if (b >= 0x40 && b <= 0x7E)
      return i == p.size() - 1 ? Unknown::complete : Unknown::not_a_sequence;
    if (b < 0x20 || b > 0x3F)
      return Unknown::not_a_sequence;
    if (p[1] == 'O' && b > 0x39)
      return Unknown::not_a_sequence; // SS3 takes digits only
  }
  return Unknown::unfinished;
}

void emit_plain(Decoder &d, std::uint8_t b) {
  // The terminal's Backspace key sends DEL; the PC's Backspace is BS.
  d.ready.push_back(PcKey{b == 0x7F ? std::uint8_t(8) : b, 0});
}

void emit_extended(Decoder &d, std::uint8_t scan) {
  d.ready.push_back(PcKey{0, scan});
}

// Turns as much of d.pending into keys as can be decided. With force (the ESC timeout
// ran out), whatever is still unfinished is settled as it stands.
void settle(Decoder &d, bool force) {
  while (!d.pending.empty()) {
    std::string &p = d.pending;
    const auto first = static_cast<std::uint8_t>(p[0]);
    if (first != 0x1B) {
      // A terminal's malformed UTF-8 is let through: whatever a sequence of the right
      // shape spells, and a byte that starts none (or whose sequence breaks) as it is.
      const utf8::Step step = d.utf8 && first >= 0x80 ? utf8::next(p, utf8::Policy::lenient)
                                                      : utf8::Step{utf8::Status::invalid};
      if (step.status == utf8::Status::complete && step.length > 1) {
        const int b = cp437::from_unicode(step.ch);
        if (b > 0)
          emit_plain(d, static_cast<std::uint8_t>(b));
        p.erase(0, static_cast<std::size_t>(step.length));
        continue;
      }
      if (step.status == utf8::Status::incomplete && !force)
        return; // the rest of the character is on its way
      emit_plain(d, first);
      p.erase(0, 1);
      continue;
    }
    std::uint8_t scan = 0;
    const Match m = match(p, scan);
    if (m == Match::exact) {
      emit_extended(d, scan);
      p.clear();
      continue;
    }
    if (m == Match::prefix || m == Match::exact_and_prefix) {
      if (!force)
        return;
      if (m == Match::exact_and_prefix) {
        emit_extended(d, scan);
        p.clear();
        continue;
      }
    } else {
      const Unknown u = unknown_sequence(p);
      if (u == Unknown::unfinished && !force)
        return;
      if (u == Unknown::complete) {
        p.clear();
        continue;
      }
    }
    // Not a sequence we can use: ESC is a key of its own, the rest is looked at again.
    emit_plain(d, 0x1B);
    p.erase(0, 1);
  }
}

bool timed_out(const Decoder &d, std::int64_t now_ms) {
  return !d.pending.empty() && now_ms - d.pending_since_ms >= esc_timeout_ms;
}

} // namespace

void add_sequence(std::string_view bytes, std::uint8_t scan) {
  if (bytes.size() < 2 || bytes[0] != '\x1b')
    return;
  for (const auto &s : table())
    if (s.bytes == bytes)
      return;
  table().push_back({std::string(bytes), scan});
}

int lookup(std::string_view bytes) {
  for (const auto &s : table())
    if (s.bytes == bytes)
      return s.scan;
  return -1;
}

void feed(Decoder &d, std::string_view bytes, std::int64_t now_ms) {
  for (char c : bytes) {
    if (d.pending.empty())
      d.pending_since_ms = now_ms;
    d.pending += c;
    settle(d, false);
  }
}

bool next_key(Decoder &d, PcKey &key, std::int64_t now_ms) {
  if (d.ready.empty() && timed_out(d, now_ms))
    settle(d, true);
  if (d.ready.empty())
    return false;
  key = d.ready.front();
  d.ready.pop_front();
  return true;
}

int wait_ms(const Decoder &d, std::int64_t now_ms) {
  if (d.pending.empty())
    return -1;
  const std::int64_t left = d.pending_since_ms + esc_timeout_ms - now_ms;
  return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace keys
