// One append for the files nodes share: the file is opened (or made, never emptied:
// another node may have made it an instant before) and its end found and written under
// the lock, so that no node's line is lost to another's or written over it.
#include "common/shared_append.h"

#include "common/dos_file.h"
#include "platform/dos/locks.h"

namespace shared_append {

void append(std::string_view path, std::string_view bytes) {
  int h = dos_file::file_exists(path) ? dos_file::dos_open(path, 2)
                                      : dos_file::dos_open_or_create(path);
  if (h < 0)
    return;
  locks::lock_exclusive(h);
  dos_file::seek_to_end_before_eof(h);
  dos_file::dos_write(h, bytes.data(), int(bytes.size()));
  dos_file::dos_close(h);
}

} // namespace shared_append
