// A text is written once through the host file layer and its result not checked: a message
// that cannot be written has nowhere else to go.
#include "shell/host_io.h"

#include "platform/dos/host_file.h"

namespace host_io {

void print(int fd, std::string_view text) {
  host_file::write(fd, text.data(), text.size());
}

} // namespace host_io
