// The settings a caller's line had before the door took it: a fixed table of saved
// termios and flags, put back with tcsetattr and fcntl only, so a signal handler may.
#include "platform/port/line_restore.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>

namespace line_restore {

namespace {

struct Saved {
  volatile std::sig_atomic_t used = 0; // the entry is complete and may be put back
  int fd = -1;
  int flags = -1;
  bool tty = false;
  termios settings{};
};

constexpr int most = 8;
Saved saved[most];
bool exit_hook_set = false;

Saved *find(int fd) {
  for (Saved &s : saved)
    if (s.used && s.fd == fd)
      return &s;
  return nullptr;
}

void put_back(const Saved &s) {
  if (s.tty)
    ::tcsetattr(s.fd, TCSANOW, &s.settings);
  if (s.flags >= 0)
    ::fcntl(s.fd, F_SETFL, s.flags);
}

void at_exit() {
  restore_all();
}

} // namespace

bool save(int fd) {
  if (fd < 0)
    return false;
  if (find(fd))
    return true;
  for (Saved &s : saved) {
    if (s.used)
      continue;
    s.fd = fd;
    s.flags = ::fcntl(fd, F_GETFL);
    s.tty = ::tcgetattr(fd, &s.settings) == 0;
    s.used = 1;
    if (!exit_hook_set) {
      exit_hook_set = true;
      std::atexit(at_exit);
    }
    return true;
  }
  return false;
}

void restore(int fd) {
  if (Saved *s = find(fd)) {
    put_back(*s);
    s->used = 0;
  }
}

void restore_all() {
  for (const Saved &s : saved)
    if (s.used)
      put_back(s);
}

} // namespace line_restore
