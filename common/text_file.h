// The buffered text-file device over the DOS file layer: assign, reset, rewrite,
// append, line reads with the line rules of PCBoard's files, writes and close.
#pragma once

#include "common/short_text.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace text_file {

constexpr char ctrl_z = 26;
constexpr std::size_t inline_size = 128;

enum class TextMode { closed, input, output };

// Owns its descriptor: move-only, and closed (written bytes flushed) when it goes. A
// buffer given by text_set_buffer must outlive it.
struct TextFile {
  TextFile() = default;
  TextFile(const TextFile &) = delete;
  TextFile &operator=(const TextFile &) = delete;
  TextFile(TextFile &&other) noexcept;
  TextFile &operator=(TextFile &&other) noexcept; // closes what this one had open
  ~TextFile();

  ShortText<64> name; // as the messages quote it
  std::string path;   // the whole name, which the opens use
  int handle = -1;
  TextMode mode = TextMode::closed;
  unsigned char inline_buffer[inline_size] = {};
  unsigned char *external = nullptr; // a larger buffer given by text_set_buffer
  std::size_t external_size = 0;
  std::size_t pos = 0; // next byte to take (reading) or first free byte (writing)
  std::size_t end = 0; // bytes in the buffer (reading)
  bool ended = false;  // a read returned 0 bytes (or failed)
  int error = 0;       // the DOS error of a failed read
};

// Stores the name (also in file_name_buffer) and marks the file closed. Messages
// quote its first 64 characters; the file opened is the one the whole name gives.
void text_assign(TextFile &f, std::string_view name);
// Gives the stream a larger buffer (before it is opened); nullptr returns to the inline one.
void text_set_buffer(TextFile &f, unsigned char *buffer, std::size_t size);

// Opens return the I/O result: 0, or the DOS error (2 for a missing file on reset).
int text_reset(TextFile &f);   // open for reading
int text_rewrite(TextFile &f); // create for writing
int text_append(TextFile &f);  // open for writing at the end, over a Ctrl-Z end mark

// Reads one line (at most 255 characters): LF ends it, CR is dropped, Ctrl-Z ends
// it; at the end of the file (or on a line that starts with Ctrl-Z) the line is the
// single character Ctrl-Z. A longer line continues as the next line. Gives the I/O
// result (0, or the DOS error of a failed read, or 104 when not open for reading).
int text_read_line(TextFile &f, std::string &line);
// The same rules, but only the first max characters of a line are kept and the
// rest of a longer line is skipped (the readers of 80-character lines). Max may
// exceed 255, for a reader that must see whether a value fits its text.
int text_read_line_max(TextFile &f, std::string &line, std::size_t max);
// True when nothing is left to read (or the file is not open for reading).
bool text_eof(TextFile &f);

// Buffered writes; the buffer goes to the file when full and at close. Give the
// I/O result (0, or the DOS error of a failed write, or 105 when not open for writing).
int text_write(TextFile &f, std::string_view text);
int text_write_line(TextFile &f, std::string_view text); // text, then CR LF
// Writes what is buffered (done on its own when the buffer fills).
int text_flush(TextFile &f);
// Flushes and closes; gives the I/O result of the flush.
int text_close(TextFile &f);

// Checked forms: a failure is a run-time I/O error (io_error::raise) naming the file.
void text_reset_checked(TextFile &f);
void text_rewrite_checked(TextFile &f);
void text_append_checked(TextFile &f);
void text_read_line_checked(TextFile &f, std::string &line);
void text_write_checked(TextFile &f, std::string_view text);
void text_write_line_checked(TextFile &f, std::string_view text);
void text_close_checked(TextFile &f);

} // namespace text_file
