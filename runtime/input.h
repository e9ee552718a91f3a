// Caller input: the one key source (stuffed keys, input file, local keyboard, serial
// line) with its idle clock and time-out, the line editor, words and prompts.
#pragma once

#include "common/short_text.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace input {

// Key codes with a meaning of their own.
constexpr std::uint8_t key_call_ended = 227; // no more input will come
constexpr std::uint8_t key_sysop = 255;      // a sysop key was handled, nothing for the caller

// What input reaches above itself, installed by start-up; unset, nothing happens.
struct Hooks {
  void (*sysop_key)() = nullptr;     // after read_key gave 0: the sysop's extended key
  int (*input_file_key)() = nullptr; // the next key of the sysop's input file, -1: none
  bool operator==(const Hooks &) const = default;
};

// The module's values in one place: reset() puts each back as at program start.
struct Local {
  ShortText<128> type_ahead;
  ShortText<255> input_text;
  ShortText<128> input_word;
  bool key_from_remote = false;
  std::int16_t last_warned_minutes = 0;
  Hooks hooks;

  void reset();
  bool operator==(const Local &) const = default;
};
extern Local local;

// Keys returned before any device is looked at (keys beyond 128 are dropped).
inline ShortText<128> &type_ahead = local.type_ahead;
// The caller's current command line in upper case, consumed word by word.
inline ShortText<255> &input_text = local.input_text;
// The word last taken by next_word.
inline ShortText<128> &input_word = local.input_word;
// The last key get_key returned came from the serial line.
inline bool &key_from_remote = local.key_from_remote;
// Minutes left at the last end of read_line (each value is warned about once).
inline std::int16_t &last_warned_minutes = local.last_warned_minutes;

// type_ahead := a single CR, so that the pending line input ends at once.
void stuff_return();
// Ctrl-K: throws away queued output, cancels the display, type_ahead one CR.
void cancel_output();
// Applies a cancel the caller asked for on the line (the direct driver's Ctrl-K).
void apply_line_cancel();
// One look at the local keyboard during output (the display's poll): sysop keys act,
// Ctrl-K cancels, 227 is dropped, any other key waits in type_ahead. A cancel the caller
// sent on the line is applied first.
void poll_keyboard();
// One key from whichever side has one; 227 when the call is ending, 255 after a sysop key.
std::uint8_t get_key();
// The line editor; the buffer starts empty; max 1-255. On a lost call the buffer is
// the single character 227.
void read_line(std::string &buffer, int max);
// Reads input_text (upper-cased); erase length 0 ends with a new line, otherwise the
// prompt line is erased. A trailing " NS" or ";NS" is cut and sets non-stop output.
void input_line(int erase_length);
// Takes the next word of input_text into input_word.
void next_word();
// Returns to the start of the prompt line and blanks it (n columns without ANSI).
void erase_prompt_line(int n);
// text1 in yellow, a space, text2 in green (each cut to 80); nothing once the call is ending.
void prompt(std::string_view text1, std::string_view text2);
// prompt, then input_line(0); asked again while output was cancelled.
void prompt_and_read(std::string_view text1, std::string_view text2);
void prompt_with_none(std::string_view text1, std::string_view text2);
// "Press (Enter) to continue: " and a one-character line; nothing once the call is ending.
void press_enter();
// "Warning: Automatic disconnect in (M) minute(s)!"
void warn_auto_disconnect(int minutes);

} // namespace input
