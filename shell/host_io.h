// The interpreter's descriptors: the three streams a command writes to, and opening,
// reading, writing and closing host files by descriptor (redirection, extraction, copies).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host_io {

// Where a command reads and writes: standard input, output and error, or the
// files a redirection opened in their place.
struct Streams {
  int in = 0, out = 1, err = 2;
};

// Every call gives -1 (or false) on failure and leaves errno's value in last_error().
int last_error();

int open_read(const std::string &path);
int open_write(const std::string &path, bool append); // creates; truncates unless append
// Creates a new file that must not exist yet (mode 0666 less the umask).
int create_new(const std::string &path);
long read(int fd, void *buffer, std::size_t count);
bool write_all(int fd, std::string_view data);
bool close(int fd);
// Reads a whole file into text; false when it cannot be opened or read.
bool read_file(const std::string &path, std::string &text);

// Writes text to a stream and ignores a failure (a closed screen is no reason to stop).
void print(int fd, std::string_view text);

// True when the errno value means the disk or the user's quota is full.
bool is_disk_full(int err);

} // namespace host_io
