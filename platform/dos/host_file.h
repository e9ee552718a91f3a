// The host's file services behind the DOS file layer and velmcmd: open, create, read,
// write, seek, close, delete, rename, existence tests and time stamps on host paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host_file {

// Every call gives -1 (or false) on failure and leaves the DOS error code of the
// failure in last_error(); success leaves last_error() at 0. Each thread has its own.
int last_error();

int open(const std::string &host, int mode); // 0 read, 1 write, 2 read/write; never creates
// Read/write, created when missing; an existing regular file is emptied, a device or
// FIFO is opened as it stands.
int create(const std::string &host);
// Read/write; a missing file is created, an existing one is opened as it is (never
// emptied), so that several processes may make the same file at once.
int open_or_create(const std::string &host);
// A printer file or device: opened for writing at its end, created when missing,
// never truncated (a printer takes what it is sent).
int open_printer(const std::string &host);
// Output for a redirection: write only, created when missing; unless append, an
// existing regular file is emptied (a device or FIFO is never truncated).
int open_output(const std::string &host, bool append);
// A new file that must not exist yet (read/write); file_exists when it does.
int create_new(const std::string &host);
// A new empty file in the directory of target, named ".<prefix>-<pid>-<n>.tmp", so that
// it can be renamed over target once written. Gives the descriptor and its path.
int create_temp_beside(const std::string &target, const char *prefix, std::string &temp_path);
long read(int fd, void *buffer, std::size_t count);
// Reads count bytes at offset in as many reads as it takes (one, from a regular file),
// leaving the file position where it was; false on an error, or read fault when the
// file ends first.
bool read_at(int fd, std::uint64_t offset, void *buffer, std::size_t count);
long write(int fd, const void *buffer, std::size_t count);
std::int64_t seek(int fd, std::int64_t offset, int method); // 0 start, 1 current, 2 end
bool close(int fd);
// Reads a whole file into text; false when it cannot be opened or read.
bool read_all(const std::string &host, std::string &text);
// The same with the file's modification time (seconds since the epoch), in one open,
// fstat and read for a regular file: for tools that read thousands of small files.
bool read_all(const std::string &host, std::string &text, std::int64_t &mtime);
// Deletes a regular file, or a symbolic link itself (never what it names). Anything
// else, a directory, device, FIFO or socket, is refused with access denied.
bool remove(const std::string &host);
// Moves a regular file or a symbolic link. The new name must be free or a regular
// file; a device, FIFO, directory or link there is refused with access denied.
bool rename(const std::string &from, const std::string &to);

// The file a path finally names: a symbolic link followed to its end, else the path
// itself (a dangling link too).
std::string final_target(const std::string &host);

// ---- Replacing a file whole ----
// A regular file, or a name not there yet, is written under a temporary name beside it
// and renamed into place once whole, so no reader sees half of it and an interrupted
// write leaves the old file. A symbolic link is followed: the file it names is the one
// replaced, and the link stays. A device, FIFO or socket is opened and written as it
// stands: nothing but a regular file is ever renamed over, unlinked or truncated.
struct Replacement {
  int fd = -1;        // write here
  std::string target; // the path finally written (a link's target)
  std::string temp;   // the temporary file; empty when the target is written in place
};
// Opens the write; false (with last_error()) when it cannot be, a directory in the way
// giving access denied. Without follow_links a link is itself replaced by the new file,
// and a link to anything but a regular file is refused with access denied: for writes
// into a working folder, where a planted link must not lead the write elsewhere.
bool begin_replace(const std::string &target, const char *prefix, Replacement &r,
                   bool follow_links = true);
// Closes the write and puts the new file in place, with that modification time when
// mtime >= 0. remove_old_first deletes the old regular file just before the rename:
// cheaper on ext4, where renaming over it makes the kernel write the new data out at
// once, but for that moment the name is missing (the replace is no longer atomic, and
// an end there leaves only the temporary file). False when anything failed; the
// temporary file is then gone.
bool commit_replace(Replacement &r, std::int64_t mtime = -1, bool remove_old_first = false);
// Gives up a write: closes it and deletes the temporary file (a device keeps what it got).
void abandon_replace(Replacement &r);
// True when the path names an existing plain file (what a DOS find-first for
// normal, read-only and archive files finds; directories do not count).
bool is_file(const std::string &host);
// True when the path names an existing directory.
bool is_directory(const std::string &host);
// True when the path names an existing regular file (links followed): no directory,
// device or pipe, which a copy or an archive could never read to its end.
bool is_plain_file(const std::string &host);
// A plain file that this process may run.
bool is_executable(const std::string &host);
// True when anything at all is there, a dangling link included.
bool exists(const std::string &host);
// The modification time in seconds since the epoch, and setting it (the access time
// stays).
bool modification_time(const std::string &host, std::int64_t &seconds);
bool set_modification_time(const std::string &host, std::int64_t seconds);
// The process's current directory (empty when it cannot be read).
std::string current_dir();
// The value of an environment variable, empty when unset.
std::string environment(const char *name);

} // namespace host_file
