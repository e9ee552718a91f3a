// flock locks: they belong to the open file, so a child that inherits the descriptor
// keeps the lock after the parent is gone, unlike the record locks of locks.cpp.
#include "platform/dos/held_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace held_lock {

Taken try_hold(const std::string &host, int &fd) {
  fd = -1;
  const int f = ::open(host.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (f < 0)
    return Taken::failed;
  for (;;) {
    if (::flock(f, LOCK_EX | LOCK_NB) == 0) {
      fd = f;
      return Taken::held;
    }
    if (errno != EINTR)
      break;
  }
  const bool busy = errno == EWOULDBLOCK;
  ::close(f);
  return busy ? Taken::busy : Taken::failed;
}

void release(int fd) {
  if (fd >= 0)
    ::close(fd);
}

} // namespace held_lock
