// A lock covers the whole file to its end however it grows, waits its turn and is taken again
// after a signal interrupts the wait; as record locks they go with any close of the file.
#include "platform/dos/locks.h"

#include <cerrno>
#include <fcntl.h>

namespace locks {

namespace {

bool set_lock(int fd, short type) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0; // to the end of the file, however it grows
  for (;;) {
    if (fcntl(fd, F_SETLKW, &fl) == 0)
      return true;
    if (errno != EINTR)
      return false;
  }
}

} // namespace

bool lock_exclusive(int fd) {
  return set_lock(fd, F_WRLCK);
}
bool lock_shared(int fd) {
  return set_lock(fd, F_RDLCK);
}
void unlock(int fd) {
  set_lock(fd, F_UNLCK);
}

} // namespace locks
