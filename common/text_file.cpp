// CR is dropped and LF ends a line; Ctrl-Z ends the input and is never taken, so every later
// read gives it again. A file still open at exit is flushed through its own descriptor only.
#include "common/text_file.h"

#include "common/dos_file.h"
#include "common/io_error.h"
#include "platform/dos/host_file.h"

#include <cstring>

namespace text_file {

namespace {

constexpr int not_open_for_input = 104;
constexpr int not_open_for_output = 105;
constexpr std::size_t max_line = 255;

unsigned char *data(TextFile &f) {
  return f.external ? f.external : f.inline_buffer;
}
std::size_t capacity(const TextFile &f) {
  return f.external ? f.external_size : inline_size;
}

void start(TextFile &f, int handle, TextMode mode) {
  f.handle = handle;
  f.mode = mode;
  f.pos = f.end = 0;
  f.ended = false;
  f.error = 0;
}

// Fills the buffer when it is used up: false at the end of the file or on a failed read.
bool fill(TextFile &f) {
  if (f.pos < f.end)
    return true;
  if (f.ended)
    return false;
  dos_file::file_name_buffer = f.name;
  int cap = int(capacity(f) > 0x7fffffff ? 0x7fffffff : capacity(f));
  int n = dos_file::dos_read(f.handle, data(f), cap);
  f.pos = 0;
  f.end = n > 0 ? std::size_t(n) : 0;
  if (n <= 0)
    f.ended = true;
  if (n < 0)
    f.error = dos_file::last_error();
  return n > 0;
}

// One line by the rules; max characters kept, and the rest of the line either
// left for the next read (continue_long) or skipped.
int read_line(TextFile &f, std::string &line, std::size_t max, bool continue_long) {
  line.clear();
  if (f.mode != TextMode::input)
    return not_open_for_input;
  for (;;) {
    if (!fill(f)) {
      if (f.error)
        return f.error;
      break;
    }
    char c = char(data(f)[f.pos]);
    if (c == ctrl_z)
      break;
    if (c == '\n') {
      ++f.pos;
      return 0;
    }
    if (c == '\r') {
      ++f.pos;
      continue;
    }
    // A line of exactly max characters ends at its own line end; only a
    // character beyond max starts the next line (or is skipped).
    if (line.size() == max && continue_long)
      return 0;
    ++f.pos;
    if (line.size() < max)
      line += c;
  }
  if (line.empty())
    line.assign(1, ctrl_z);
  return 0;
}

} // namespace

void text_assign(TextFile &f, std::string_view name) {
  f.name = name;
  f.path = name;
  dos_file::file_name_buffer = f.name;
  f.handle = -1;
  f.mode = TextMode::closed;
  f.pos = f.end = 0;
  f.ended = false;
  f.error = 0;
}

void text_set_buffer(TextFile &f, unsigned char *buffer, std::size_t size) {
  f.external = buffer && size > 0 ? buffer : nullptr;
  f.external_size = f.external ? size : 0;
}

int text_reset(TextFile &f) {
  int h = dos_file::dos_open(f.path, 0);
  if (h < 0)
    return dos_file::last_error();
  start(f, h, TextMode::input);
  return 0;
}

int text_rewrite(TextFile &f) {
  int h = dos_file::dos_create(f.path);
  if (h < 0)
    return dos_file::last_error();
  start(f, h, TextMode::output);
  return 0;
}

int text_append(TextFile &f) {
  int h = dos_file::dos_open(f.path, 2);
  if (h < 0)
    return dos_file::last_error();
  dos_file::seek_to_end_before_eof(h);
  start(f, h, TextMode::output);
  return 0;
}

// Ctrl-Z is an end mark that is never taken: every read after it gives Ctrl-Z again.
int text_read_line(TextFile &f, std::string &line) {
  return read_line(f, line, max_line, true);
}

int text_read_line_max(TextFile &f, std::string &line, std::size_t max) {
  return read_line(f, line, max, false);
}

bool text_eof(TextFile &f) {
  if (f.mode != TextMode::input)
    return true;
  if (!fill(f))
    return true;
  return data(f)[f.pos] == ctrl_z;
}

int text_flush(TextFile &f) {
  if (f.mode != TextMode::output)
    return not_open_for_output;
  if (f.pos == 0)
    return 0;
  dos_file::file_name_buffer = f.name;
  int n = dos_file::dos_write(f.handle, data(f), int(f.pos));
  int wanted = int(f.pos);
  f.pos = 0;
  if (n < 0)
    return dos_file::last_error();
  if (n != wanted)
    return 101; // disk write error: the disk is full
  return 0;
}

int text_write(TextFile &f, std::string_view text) {
  if (f.mode != TextMode::output)
    return not_open_for_output;
  while (!text.empty()) {
    std::size_t room = capacity(f) - f.pos;
    std::size_t take = text.size() < room ? text.size() : room;
    std::memcpy(data(f) + f.pos, text.data(), take);
    f.pos += take;
    text.remove_prefix(take);
    if (f.pos == capacity(f))
      if (int r = text_flush(f))
        return r;
  }
  return 0;
}

int text_write_line(TextFile &f, std::string_view text) {
  if (int r = text_write(f, text))
    return r;
  return text_write(f, "\r\n");
}

TextFile::TextFile(TextFile &&other) noexcept {
  *this = std::move(other);
}

TextFile &TextFile::operator=(TextFile &&other) noexcept {
  if (this == &other)
    return *this;
  text_close(*this);
  name = other.name;
  path = std::move(other.path);
  handle = other.handle;
  mode = other.mode;
  std::memcpy(inline_buffer, other.inline_buffer, inline_size);
  external = other.external;
  external_size = other.external_size;
  pos = other.pos;
  end = other.end;
  ended = other.ended;
  error = other.error;
  other.handle = -1;
  other.mode = TextMode::closed;
  other.pos = other.end = 0;
  return *this;
}

// A file still open when its owner goes, at program exit among others: by then the file
// layer's own globals may already be destroyed, so only this file's buffer and
// descriptor are used (what was written still reaches the file; errors have no one left
// to tell).
TextFile::~TextFile() {
  if (mode == TextMode::closed)
    return;
  if (mode == TextMode::output && pos > 0)
    host_file::write(handle, data(*this), pos);
  host_file::close(handle);
}

int text_close(TextFile &f) {
  if (f.mode == TextMode::closed)
    return 0;
  int r = f.mode == TextMode::output ? text_flush(f) : 0;
  dos_file::file_name_buffer = f.name;
  dos_file::dos_close(f.handle);
  f.handle = -1;
  f.mode = TextMode::closed;
  f.pos = f.end = 0;
  return r;
}

namespace {
void check(TextFile &f, int result) {
  if (result)
    io_error::raise(result, f.name);
}
} // namespace

void text_reset_checked(TextFile &f) {
  check(f, text_reset(f));
}
void text_rewrite_checked(TextFile &f) {
  check(f, text_rewrite(f));
}
void text_append_checked(TextFile &f) {
  check(f, text_append(f));
}
void text_read_line_checked(TextFile &f, std::string &line) {
  check(f, text_read_line(f, line));
}
void text_write_checked(TextFile &f, std::string_view text) {
  check(f, text_write(f, text));
}
void text_write_line_checked(TextFile &f, std::string_view text) {
  check(f, text_write_line(f, text));
}
void text_close_checked(TextFile &f) {
  check(f, text_close(f));
}

} // namespace text_file
