// The interpreter's streams: the three descriptors a command reads and writes, standard
// ones or the files a redirection opened in their place, and printing text to them.
#include "shell/host_io.h"

#include "platform/dos/host_file.h"

namespace host_io {

void print(int fd, std::string_view text) {
  host_file::write(fd, text.data(), text.size());
}

} // namespace host_io
