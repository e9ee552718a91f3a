// Byte moving on a caller's line and its peers: raw mode for the line, non-blocking reads
// and writes that tell a full or empty descriptor from a lost one, and waiting on several.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace line_io {

// True when fd is an open descriptor (the line the door handed down).
bool is_open(int fd);

// Puts the line in transfer mode: raw (8 bits through, no echo, no translation; the
// speed stays) when it is a terminal, and non-blocking. restore_line() puts back what
// was there before. One line at a time.
void enter_transfer_mode(int fd);
void restore_line();

void set_blocking(int fd, bool blocking);

enum class Io {
  moved,       // some bytes went
  would_block, // nothing now (full, empty or interrupted): try again after a wait
  closed,      // end of file, or an error of a line that went away
};

// Reads at most room bytes into into (which is replaced).
Io read_some(int fd, std::string &into, std::size_t room);
// Writes what it can of from and takes it off the front.
Io write_some(int fd, std::string &from);
// One non-blocking write of bytes to a line: a socket is sent to without SIGPIPE; gives
// what write or send gave (errno set on -1).
long put(int fd, bool socket, std::string_view bytes);

// Ends our sending on a socket, so that the peer reads end of file.
void shut_output(int fd);

// One descriptor to wait on: what it is awaited for, and what it became.
struct Watch {
  int fd = -1;
  bool read = false, write = false;
  bool readable = false, writable = false;
  bool broken = false; // hung up, in error, or not open
};

enum class Waited { ready, timed_out, interrupted, failed };

// Waits until one of the descriptors is ready, a signal arrives, or timeout_ms passes
// (-1: no time limit).
Waited wait(Watch *watches, int count, int timeout_ms);

} // namespace line_io
