// The interpreter's descriptors: the three streams a command writes to, and opening,
// reading, writing and closing host files by descriptor (redirection, extraction, copies).
#include "shell/host_io.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace host_io {

namespace {
int error_value = 0;

int remember(int result) {
  error_value = result < 0 ? errno : 0;
  return result;
}
} // namespace

int last_error() {
  return error_value;
}

int open_read(const std::string &path) {
  return remember(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

int open_write(const std::string &path, bool append) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  return remember(::open(path.c_str(), flags, 0666));
}

int create_new(const std::string &path) {
  return remember(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
}

long read(int fd, void *buffer, std::size_t count) {
  ssize_t n;
  do
    n = ::read(fd, buffer, count);
  while (n < 0 && errno == EINTR);
  error_value = n < 0 ? errno : 0;
  return long(n);
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      error_value = n < 0 ? errno : EIO;
      return false;
    }
    data.remove_prefix(std::size_t(n));
  }
  error_value = 0;
  return true;
}

bool close(int fd) {
  return remember(::close(fd)) == 0;
}

bool read_file(const std::string &path, std::string &text) {
  int fd = open_read(path);
  if (fd < 0)
    return false;
  text.clear();
  char buffer[65536];
  long n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, std::size_t(n));
  int err = n < 0 ? error_value : 0;
  ::close(fd);
  error_value = err;
  return n == 0;
}

void print(int fd, std::string_view text) {
  write_all(fd, text);
}

bool is_disk_full(int err) {
  return err == ENOSPC || err == EDQUOT || err == EFBIG;
}

} // namespace host_io
