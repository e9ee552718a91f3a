// Devices are opened, never created, truncated or deleted. An open is tried three times and
// only sets the error; the other calls report a failure in one "DOS error" line. A copy that
// fails deletes its target, and a move deletes its source only after a whole copy.
#include "common/dos_file.h"

#include "common/io_error.h"
#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/host_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace dos_file {

ShortText<64> file_name_buffer;

namespace {

constexpr int open_attempts = 3;
constexpr int copy_buffer_size = 61440;
constexpr char ctrl_z = 26;

int error = 0;

void stdout_sink(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void (*sink)(std::string_view) = stdout_sink;

// The layer's one failure report: "DOS error [reason] on NAME" for a failed call.
void dos_check(int dos_error) {
  error = dos_error;
  char digits[12];
  std::string line = "DOS error [";
  line += reason_text(dos_error, digits);
  line += "] on ";
  line += file_name_buffer.view();
  message(line);
}

bool is_printer(dos_names::Device d) {
  return d == dos_names::Device::lpt || d == dos_names::Device::prn;
}

// Opens a resolved name; devices are opened, never created or truncated.
int open_resolved(const dos_names::Resolved &r, int mode, bool create) {
  if (is_printer(r.device))
    return host_file::open_printer(r.host);
  if (r.device != dos_names::Device::none)
    return host_file::open(r.host, create ? 2 : mode);
  return create ? host_file::create(r.host) : host_file::open(r.host, mode);
}

} // namespace

void set_message_sink(void (*s)(std::string_view line)) {
  sink = s ? s : stdout_sink;
}

void message(std::string_view line) {
  sink(line);
}

int last_error() {
  return error;
}

std::string_view reason_text(int dos_error, char (&digits)[12]) {
  switch (dos_error) {
  case dos_errors::file_not_found:
    return "file not found";
  case dos_errors::path_not_found:
    return "dir not found";
  case dos_errors::too_many_open_files:
    return "too many open files";
  case dos_errors::access_denied:
    return "access denied";
  default:
    std::snprintf(digits, sizeof digits, "%d", dos_error);
    return digits;
  }
}

// The operation uses the whole name; file_name_buffer keeps its first 64
// characters for the messages (a longer host path must not open another file).
int dos_open(std::string_view name, int mode) {
  file_name_buffer = name;
  dos_names::Resolved r = dos_names::resolve(name);
  if (r.dos_error) {
    error = r.dos_error;
    return -1;
  }
  for (int attempt = 0; attempt < open_attempts; ++attempt) {
    int fd = open_resolved(r, mode, false);
    if (fd >= 0) {
      error = 0;
      return fd;
    }
    error = host_file::last_error();
  }
  return -1;
}

int dos_create(std::string_view name) {
  file_name_buffer = name;
  dos_names::Resolved r = dos_names::resolve(name);
  if (r.dos_error)
    return dos_check(r.dos_error), -1;
  int fd = open_resolved(r, 2, true);
  if (fd < 0)
    return dos_check(host_file::last_error()), -1;
  error = 0;
  return fd;
}

int dos_open_or_create(std::string_view name) {
  file_name_buffer = name;
  dos_names::Resolved r = dos_names::resolve(name);
  if (r.dos_error)
    return dos_check(r.dos_error), -1;
  int fd = r.device == dos_names::Device::none ? host_file::open_or_create(r.host)
                                               : open_resolved(r, 2, false);
  if (fd < 0)
    return dos_check(host_file::last_error()), -1;
  error = 0;
  return fd;
}

int dos_read(int handle, void *buffer, int count) {
  if (count < 0)
    return dos_check(dos_errors::invalid_parameter), -1;
  long n = host_file::read(handle, buffer, std::size_t(count));
  if (n < 0)
    return dos_check(host_file::last_error()), -1;
  error = 0;
  return int(n);
}

int dos_write(int handle, const void *buffer, int count) {
  if (count < 0)
    return dos_check(dos_errors::invalid_parameter), -1;
  long n = host_file::write(handle, buffer, std::size_t(count));
  if (n < 0)
    return dos_check(host_file::last_error()), -1;
  error = 0;
  return int(n);
}

std::int32_t dos_seek(int handle, std::int32_t offset, int method) {
  std::int64_t pos = host_file::seek(handle, offset, method);
  if (pos < 0)
    return dos_check(host_file::last_error()), -1;
  error = 0;
  return std::int32_t(pos);
}

std::int32_t dos_seek_record(int handle, std::uint16_t record, std::uint16_t size, int method) {
  std::uint32_t offset = std::uint32_t(record) * size;
  return dos_seek(handle, std::int32_t(offset), method);
}

// The whole size takes part: a file beyond 16 MB (a busy board's caller log) must
// not be positioned inside its own middle.
void seek_to_end_before_eof(int handle) {
  std::int32_t size = dos_seek(handle, 0, 2);
  if (size <= 0)
    return;
  if (dos_seek(handle, (size - 1) & ~std::int32_t(127), 0) < 0)
    return;
  char c = 0;
  for (;;) {
    int n = dos_read(handle, &c, 1);
    if (n <= 0)
      return;
    if (c == ctrl_z)
      break;
  }
  dos_seek(handle, -1, 1);
}

void dos_close(int handle) {
  if (handle >= 0)
    host_file::close(handle);
}

void dos_delete(std::string_view name) {
  file_name_buffer = name;
  dos_names::Resolved r = dos_names::resolve(name);
  if (r.dos_error || r.device != dos_names::Device::none)
    return; // devices are never deleted
  host_file::remove(r.host);
}

bool file_exists(std::string_view name) {
  file_name_buffer = name;
  dos_names::Resolved r = dos_names::resolve(name);
  if (r.dos_error || r.device != dos_names::Device::none)
    return false;
  return host_file::is_file(r.host);
}

int copy_file(std::string_view source, std::string_view target) {
  int in = dos_open(source, 0);
  if (in < 0)
    return error;
  int out = dos_create(target);
  if (out < 0) {
    int e = error;
    dos_close(in);
    return e;
  }
  void *buffer = dos_alloc(copy_buffer_size);
  int n = 0, w = 0;
  bool read_failed = false;
  do {
    n = dos_read(in, buffer, copy_buffer_size);
    if (n < 0) {
      read_failed = true;
      break;
    }
    w = dos_write(out, buffer, n);
  } while (w == copy_buffer_size);
  int read_error = error;
  dos_free(buffer);
  dos_close(in);
  dos_close(out);
  if (read_failed) { // the layer has reported the read; a partial copy is no copy
    dos_delete(target);
    return read_error;
  }
  if (w != n) {
    dos_delete(target);
    message("\aDISK FULL!  Copying to " + std::string(target));
    return dos_errors::disk_full;
  }
  return 0;
}

// A failed copy keeps the source: deleting it would lose the only copy.
int move_file(std::string_view source, std::string_view target) {
  file_name_buffer = source;
  dos_names::Resolved from = dos_names::resolve(source);
  dos_names::Resolved to = dos_names::resolve(target);
  bool renamed = !from.dos_error && !to.dos_error && from.device == dos_names::Device::none &&
                 to.device == dos_names::Device::none && host_file::rename(from.host, to.host);
  if (!renamed) {
    int result = copy_file(source, target);
    if (result == 0)
      dos_delete(source);
    return result;
  }
  // Rewrite the first byte so that the file carries the current date and time.
  int h = dos_open(target, 2);
  if (h < 0)
    return error;
  unsigned char first = 0;
  int result = 0;
  int n = dos_read(h, &first, 1);
  if (n < 0)
    result = error;
  else if (n == 1) {
    if (dos_seek(h, 0, 0) < 0 || dos_write(h, &first, 1) != 1)
      result = error ? error : 101;
  }
  dos_close(h);
  return result;
}

void *dos_alloc(std::size_t size) {
  std::size_t paragraphs = size / 16 + (size % 16 != 0); // no overflow near SIZE_MAX
  void *block =
      paragraphs <= SIZE_MAX / 16 ? std::malloc(paragraphs ? paragraphs * 16 : 16) : nullptr;
  if (!block) {
    message("memory allocation failure; size=" + std::to_string(size));
    io_error::halt(99); // the program's own end: no run-time error report, no records written
  }
  return block;
}

void dos_free(void *&block) {
  if (!block)
    return;
  std::free(block);
  block = nullptr;
}

} // namespace dos_file
