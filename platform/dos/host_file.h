// The host's file services behind the DOS file layer: open, create, read, write,
// seek, close, delete, rename and existence tests on host paths from dos_names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host_file {

// Every call gives -1 (or false) on failure and leaves the DOS error code of the
// failure in last_error(); success leaves last_error() at 0.
int last_error();

int open(const std::string &host, int mode); // 0 read, 1 write, 2 read/write; never creates
int create(const std::string &host);         // read/write, truncates an existing file
// A printer file or device: opened for writing at its end, created when missing,
// never truncated (a printer takes what it is sent).
int open_printer(const std::string &host);
long read(int fd, void *buffer, std::size_t count);
long write(int fd, const void *buffer, std::size_t count);
std::int64_t seek(int fd, std::int64_t offset, int method); // 0 start, 1 current, 2 end
bool close(int fd);
bool remove(const std::string &host);
bool rename(const std::string &from, const std::string &to);
// True when the path names an existing plain file (what a DOS find-first for
// normal, read-only and archive files finds; directories do not count).
bool is_file(const std::string &host);
// True when the path names an existing directory.
bool is_directory(const std::string &host);
// The process's current directory (empty when it cannot be read).
std::string current_dir();
// The value of an environment variable, empty when unset.
std::string environment(const char *name);

} // namespace host_file
