// DSZ: the classic transfer command's option words and send commands (sx, sx -k, sz, sb),
// carried out by lrzsz on a socket pair pumped to the caller's line.
#pragma once

#include "shell/host_io.h"

#include <string>
#include <vector>

namespace dsz {

enum class Protocol { none, xmodem, xmodem_1k, zmodem, ymodem_batch };

struct Request {
  Protocol protocol = Protocol::none;
  std::vector<std::string> files; // DOS names as given
  std::string error;              // why the words make no transfer
};

// Reads the option words (handshake X, pB<n>, pb<n>, port <n>, speed <n>, z, restrict,
// d) and the command that follows them.
Request parse(const std::vector<std::string> &words);

// The lrzsz sender's arguments for the request (after the program name), files last.
std::vector<std::string> sender_args(Protocol p, const std::vector<std::string> &host_files);

// Runs the transfer on the line named by VELMORAN_LINE_FD (kind VELMORAN_LINE_KIND, raw
// or telnet). Exit code: the sender's, 0 only when the receiver took every file.
int run(const std::vector<std::string> &words, const host_io::Streams &io);

} // namespace dsz
