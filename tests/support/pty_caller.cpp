// Test support: only the reader thread reads the master, until its wake pipe says stop; a
// line whose slave is not open yet is waited on, not taken as hung up.
#include "pty_caller.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace test_support {

PtyCaller::PtyCaller() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0)
    return;
  // ptsname's buffer is shared by the whole process, and tests start callers on several
  // threads at once: one could be handed another's slave and wait on a line no door has.
  char path[64];
  if (grantpt(master_) != 0 || unlockpt(master_) != 0 ||
      ptsname_r(master_, path, sizeof path) != 0 || pipe2(wake_, O_CLOEXEC) != 0) {
    close(master_);
    master_ = -1;
    return;
  }
  slave_path_ = path;
  start_reading();
}

PtyCaller::~PtyCaller() {
  stop_reading();
  hang_up();
  for (int fd : wake_)
    if (fd >= 0)
      close(fd);
}

void PtyCaller::start_reading() {
  if (master_ < 0 || reader_.joinable())
    return;
  reader_ = std::thread([this] { read_loop(); });
}

void PtyCaller::stop_reading() {
  if (!reader_.joinable())
    return;
  (void)!write(wake_[1], "x", 1);
  reader_.join();
  // Empty the wake pipe for a later reader.
  char c;
  int flags = fcntl(wake_[0], F_GETFL);
  fcntl(wake_[0], F_SETFL, flags | O_NONBLOCK);
  while (read(wake_[0], &c, 1) == 1) {
  }
  fcntl(wake_[0], F_SETFL, flags);
}

void PtyCaller::read_loop() {
  for (;;) {
    pollfd p[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(p, 2, -1) < 0 && errno != EINTR)
      return;
    if (p[1].revents)
      return;
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buf[4096];
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n > 0) {
        std::lock_guard<std::mutex> g(lock_);
        seen_.append(buf, std::size_t(n));
        arrived_.notify_all();
      } else if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EIO) {
        return;
      } else if (n <= 0) {
        // No slave open yet (or any more): wait a moment for the door to open it.
        poll(p + 1, 1, 10);
        if (p[1].revents)
          return;
      }
    }
  }
}

void PtyCaller::type(std::string_view keys) {
  while (!keys.empty() && master_ >= 0) {
    const ssize_t n = write(master_, keys.data(), keys.size());
    if (n <= 0) {
      if (n < 0 && errno == EINTR)
        continue;
      return;
    }
    keys.remove_prefix(std::size_t(n));
  }
}

bool PtyCaller::wait_for(std::string_view text, std::size_t from,
                         std::chrono::milliseconds deadline) {
  std::unique_lock<std::mutex> g(lock_);
  return arrived_.wait_for(g, deadline, [&] {
    const std::size_t at = seen_.find(text, from);
    if (at == std::string::npos)
      return false;
    mark_ = at + text.size();
    return true;
  });
}

bool PtyCaller::next(std::string_view text, std::chrono::milliseconds deadline) {
  return wait_for(text, mark_, deadline);
}

std::string PtyCaller::seen() {
  std::lock_guard<std::mutex> g(lock_);
  return seen_;
}

void PtyCaller::add_seen(std::string_view bytes) {
  std::lock_guard<std::mutex> g(lock_);
  seen_.append(bytes);
  arrived_.notify_all();
}

void PtyCaller::hang_up() {
  stop_reading();
  if (master_ >= 0)
    close(master_);
  master_ = -1;
}

} // namespace test_support
