// The way out after a fault, safe inside a signal handler: files named in advance, lines
// appended or a file replaced with write(2) only, the terminal's settings put back, _exit.
#include "platform/process/fault_exit.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace fault_exit {

namespace {

// Fixed buffers: a handler must not allocate.
struct Slot {
  char path[path_max] = {};
  char text[text_max] = {};
  std::size_t text_size = 0;
};
Slot slots[3];

int terminal_fd = -1;
struct termios saved_settings;

// Attributes off, cursor shown, cursor keys and keypad back to normal, a fresh line.
constexpr char terminal_reset[] = "\x1b[0m\x1b[?25h\x1b[?1l\x1b>\r\n";

Slot &slot(File file) {
  return slots[static_cast<int>(file)];
}

void write_all(int fd, const char *bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    bytes += n;
    size -= std::size_t(n);
  }
}

// Puts the offset before the first Ctrl-Z of the file's last 128-byte block.
void seek_before_eof_mark(int fd) {
  const off_t size = ::lseek(fd, 0, SEEK_END);
  if (size <= 0)
    return;
  off_t at = (size - 1) & ~off_t(127);
  if (::lseek(fd, at, SEEK_SET) < 0)
    return;
  char block[128];
  const ssize_t n = ::read(fd, block, sizeof block);
  for (ssize_t i = 0; i < n; ++i)
    if (block[i] == 26) {
      ::lseek(fd, at + i, SEEK_SET);
      return;
    }
  ::lseek(fd, 0, SEEK_END);
}

} // namespace

void set_path(File file, std::string_view host_path) {
  Slot &s = slot(file);
  s.path[0] = 0;
  if (host_path.empty() || host_path.size() >= path_max)
    return;
  std::memcpy(s.path, host_path.data(), host_path.size());
  s.path[host_path.size()] = 0;
}

void set_prepared_text(File file, std::string_view bytes) {
  Slot &s = slot(file);
  s.text_size = bytes.size() < text_max ? bytes.size() : text_max;
  std::memcpy(s.text, bytes.data(), s.text_size);
}

void save_terminal(int fd) {
  if (::tcgetattr(fd, &saved_settings) == 0)
    terminal_fd = fd;
}

long long wall_seconds() {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

void append(File file, const char *bytes, std::size_t size, bool locked) {
  const Slot &s = slot(file);
  if (!s.path[0])
    return;
  const int fd = ::open(s.path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0)
    return;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    if (locked) {
      struct flock whole;
      std::memset(&whole, 0, sizeof whole);
      whole.l_type = F_WRLCK;
      whole.l_whence = SEEK_SET;
      ::fcntl(fd, F_SETLKW, &whole);
      seek_before_eof_mark(fd);
    } else {
      ::lseek(fd, 0, SEEK_END);
    }
    write_all(fd, bytes, size);
  }
  ::close(fd);
}

void replace_with_prepared(File file) {
  const Slot &s = slot(file);
  if (!s.path[0])
    return;
  const int fd = ::open(s.path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0)
    return;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) == 0)
    write_all(fd, s.text, s.text_size);
  ::close(fd);
}

void restore_terminal() {
  if (terminal_fd < 0)
    return;
  write_all(terminal_fd, terminal_reset, sizeof terminal_reset - 1);
  ::tcsetattr(terminal_fd, TCSADRAIN, &saved_settings);
}

void write_terminal(const char *bytes, std::size_t size) {
  if (terminal_fd >= 0)
    write_all(terminal_fd, bytes, size);
}

void exit_now(int code) {
  ::_exit(code);
}

} // namespace fault_exit
