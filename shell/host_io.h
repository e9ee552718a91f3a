// The interpreter's streams: the three descriptors a command reads and writes, standard
// ones or the files a redirection opened in their place, and printing text to them.
#pragma once

#include <string_view>

namespace host_io {

// Where a command reads and writes: standard input, output and error, or the
// files a redirection opened in their place.
struct Streams {
  int in = 0, out = 1, err = 2;
};

// Writes text to a stream and ignores a failure (a closed screen is no reason to stop).
void print(int fd, std::string_view text);

} // namespace host_io
