// Calls a signal interrupts are retried, and every failure leaves its DOS code. Only regular
// files are emptied, removed or renamed over (a device or FIFO is written as it stands); a
// replacement takes the name only when whole. A full disk makes a write short, not failed.
#include "platform/dos/host_file.h"

#include "platform/dos/dos_errors.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host_file {

namespace {

// Each thread's own: velmcmd's message relay writes to the screen while its main thread
// opens and closes files, and neither may see the other's failure as its own.
thread_local int error = 0;

bool succeed() {
  error = 0;
  return true;
}

bool fail_with(int dos_error) {
  error = dos_error;
  return false;
}

std::string parent_of(const std::string &host) {
  auto slash = host.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  if (slash == 0)
    return "/";
  return host.substr(0, slash);
}

// A missing name whose directory is missing too is "path not found", as DOS says.
bool fail_from_errno(const std::string &host) {
  int e = errno;
  int dos = dos_errors::from_errno(e);
  if (e == ENOENT && !is_directory(parent_of(host)))
    dos = dos_errors::path_not_found;
  return fail_with(dos);
}

// Opens (or creates) with the flags given, retrying an interrupted open.
int open_with(const std::string &host, int flags) {
  int fd;
  do
    fd = ::open(host.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return fail_from_errno(host), -1;
  succeed();
  return fd;
}

// Opens for writing (creating when missing) and empties the file only when it is a
// regular one: O_TRUNC would leave to the kernel what it does to anything else.
int open_emptying(const std::string &host, int flags) {
  int fd = open_with(host, flags | O_CREAT);
  if (fd < 0)
    return -1;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size != 0 && ::ftruncate(fd, 0) != 0) {
    int e = dos_errors::from_last_errno();
    ::close(fd);
    return fail_with(e), -1;
  }
  succeed();
  return fd;
}

// What lstat says is there: 0 when nothing is.
mode_t kind_of(const std::string &host) {
  struct stat st;
  return ::lstat(host.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

} // namespace

int last_error() {
  return error;
}

int open(const std::string &host, int mode) {
  static constexpr int flags[] = {O_RDONLY, O_WRONLY, O_RDWR};
  if (mode < 0 || mode > 2)
    return fail_with(dos_errors::invalid_parameter), -1;
  int fd = open_with(host, flags[mode]);
  if (fd < 0)
    return -1;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) { // DOS opens no directories
    ::close(fd);
    return fail_with(dos_errors::access_denied), -1;
  }
  succeed();
  return fd;
}

int create(const std::string &host) {
  return open_emptying(host, O_RDWR);
}

int open_or_create(const std::string &host) {
  return open_with(host, O_RDWR | O_CREAT);
}

int open_printer(const std::string &host) {
  return open_output(host, true);
}

int open_output(const std::string &host, bool append) {
  return append ? open_with(host, O_WRONLY | O_CREAT | O_APPEND) : open_emptying(host, O_WRONLY);
}

int create_new(const std::string &host) {
  return open_with(host, O_RDWR | O_CREAT | O_EXCL);
}

int create_temp_beside(const std::string &target, const char *prefix, std::string &temp_path) {
  auto slash = target.find_last_of('/');
  std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  static std::atomic<unsigned> counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_path = dir + "." + prefix + "-" + std::to_string(::getpid()) + "-" +
                std::to_string(counter++) + ".tmp";
    int fd = create_new(temp_path);
    if (fd >= 0 || error != dos_errors::file_exists) {
      if (fd < 0)
        temp_path.clear();
      return fd;
    }
  }
  temp_path.clear();
  return -1;
}

long read(int fd, void *buffer, std::size_t count) {
  ssize_t n;
  do
    n = ::read(fd, buffer, count);
  while (n < 0 && errno == EINTR);
  if (n < 0)
    return fail_with(dos_errors::from_last_errno()), -1;
  succeed();
  return long(n);
}

bool read_at(int fd, std::uint64_t offset, void *buffer, std::size_t count) {
  char *p = static_cast<char *>(buffer);
  while (count > 0) {
    if (offset > std::uint64_t(INT64_MAX) - count)
      return fail_with(dos_errors::read_fault);
    const ssize_t n = ::pread(fd, p, count, off_t(offset));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return fail_with(dos_errors::from_last_errno());
    if (n == 0)
      return fail_with(dos_errors::read_fault);
    p += n;
    offset += std::uint64_t(n);
    count -= std::size_t(n);
  }
  return succeed();
}

long write(int fd, const void *buffer, std::size_t count) {
  // A short write that the kernel would continue is completed. A full disk is
  // no failure, as on DOS: the result is the bytes that fit, 0 when none did,
  // and the caller tells a short write from a whole one.
  const char *p = static_cast<const char *>(buffer);
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd, p + done, count - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)
        break;
      return fail_with(dos_errors::from_last_errno()), -1;
    }
    if (n == 0)
      break;
    done += std::size_t(n);
  }
  succeed();
  return long(done);
}

std::int64_t seek(int fd, std::int64_t offset, int method) {
  static constexpr int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (method < 0 || method > 2)
    return fail_with(dos_errors::invalid_function), -1;
  off_t pos = ::lseek(fd, off_t(offset), whence[method]);
  if (pos < 0)
    return fail_with(dos_errors::from_last_errno()), -1;
  succeed();
  return std::int64_t(pos);
}

bool close(int fd) {
  if (::close(fd) != 0 && errno != EINTR)
    return fail_with(dos_errors::from_last_errno());
  return succeed();
}

bool read_all(const std::string &host, std::string &text, std::int64_t &mtime) {
  int fd = open(host, 0);
  if (fd < 0)
    return false;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int e = dos_errors::from_last_errno();
    ::close(fd);
    return fail_with(e);
  }
  mtime = std::int64_t(st.st_mtim.tv_sec);
  const bool regular = S_ISREG(st.st_mode);
  // A regular file is read in one piece, one byte more than its size asked for; a read
  // that falls short is its end. Anything else is read until it gives no more.
  std::size_t got = 0;
  text.resize(regular ? std::size_t(st.st_size) + 1 : 65536);
  long n;
  for (;;) {
    if (got == text.size())
      text.resize(text.size() * 2);
    const std::size_t wanted = text.size() - got;
    n = read(fd, text.data() + got, wanted);
    if (n <= 0)
      break;
    got += std::size_t(n);
    if (regular && std::size_t(n) < wanted) {
      n = 0;
      break;
    }
  }
  text.resize(got);
  int read_error = error;
  ::close(fd);
  error = read_error;
  return n == 0;
}

bool read_all(const std::string &host, std::string &text) {
  std::int64_t mtime;
  return read_all(host, text, mtime);
}

bool remove(const std::string &host) {
  mode_t kind = kind_of(host);
  if (kind != 0 && kind != S_IFREG && kind != S_IFLNK)
    return fail_with(dos_errors::access_denied);
  if (::unlink(host.c_str()) != 0)
    return fail_from_errno(host);
  return succeed();
}

bool rename(const std::string &from, const std::string &to) {
  mode_t from_kind = kind_of(from), to_kind = kind_of(to);
  if ((from_kind != 0 && from_kind != S_IFREG && from_kind != S_IFLNK) ||
      (to_kind != 0 && to_kind != S_IFREG))
    return fail_with(dos_errors::access_denied);
  if (::rename(from.c_str(), to.c_str()) != 0)
    return fail_from_errno(from);
  return succeed();
}

std::string final_target(const std::string &host) {
  if (kind_of(host) != S_IFLNK)
    return host;
  char buf[PATH_MAX];
  return ::realpath(host.c_str(), buf) ? std::string(buf) : host;
}

bool begin_replace(const std::string &target, const char *prefix, Replacement &r,
                   bool follow_links) {
  r = Replacement{};
  r.target = follow_links ? final_target(target) : target;
  struct stat st;
  bool there = ::stat(r.target.c_str(), &st) == 0;
  if (!follow_links && there && !S_ISREG(st.st_mode) && kind_of(target) == S_IFLNK)
    return fail_with(dos_errors::access_denied);
  if (there && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode))
      return fail_with(dos_errors::access_denied);
    r.fd = open_with(r.target, O_WRONLY); // a device or FIFO takes the bytes itself
    return r.fd >= 0;
  }
  r.fd = create_temp_beside(r.target, prefix, r.temp);
  return r.fd >= 0;
}

bool commit_replace(Replacement &r, std::int64_t mtime, bool remove_old_first) {
  int fd = r.fd;
  r.fd = -1;
  bool closed = close(fd);
  if (r.temp.empty())
    return closed;
  int failure = closed ? 0 : error;
  if (!failure && mtime >= 0)
    set_modification_time(r.temp, mtime); // a nicety: the data is whole without it
  // Whatever has the target's name now must still be a regular file, a dangling link
  // or nothing: a device that appeared meanwhile is not renamed over.
  mode_t kind = kind_of(r.target);
  struct stat st;
  bool replaceable =
      kind == 0 || kind == S_IFREG ||
      (kind == S_IFLNK && (::stat(r.target.c_str(), &st) != 0 || S_ISREG(st.st_mode)));
  if (!failure && !replaceable)
    failure = dos_errors::access_denied;
  if (!failure && remove_old_first && kind == S_IFREG)
    ::unlink(r.target.c_str());
  if (!failure && ::rename(r.temp.c_str(), r.target.c_str()) != 0) {
    fail_from_errno(r.target);
    failure = error;
  }
  if (failure) {
    ::unlink(r.temp.c_str());
    r.temp.clear();
    return fail_with(failure);
  }
  r.temp.clear();
  return succeed();
}

void abandon_replace(Replacement &r) {
  if (r.fd >= 0)
    ::close(r.fd);
  r.fd = -1;
  if (!r.temp.empty())
    ::unlink(r.temp.c_str());
  r.temp.clear();
}

bool is_file(const std::string &host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool is_directory(const std::string &host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_plain_file(const std::string &host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_executable(const std::string &host) {
  return is_plain_file(host) && ::access(host.c_str(), X_OK) == 0;
}

bool exists(const std::string &host) {
  struct stat st;
  return ::lstat(host.c_str(), &st) == 0;
}

bool modification_time(const std::string &host, std::int64_t &seconds) {
  struct stat st;
  if (::stat(host.c_str(), &st) != 0)
    return fail_from_errno(host);
  seconds = std::int64_t(st.st_mtim.tv_sec);
  return succeed();
}

bool set_modification_time(const std::string &host, std::int64_t seconds) {
  const timespec times[2] = {{0, UTIME_OMIT}, {time_t(seconds), 0}};
  if (::utimensat(AT_FDCWD, host.c_str(), times, 0) != 0)
    return fail_from_errno(host);
  return succeed();
}

std::string current_dir() {
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf))
    return {};
  return buf;
}

std::string environment(const char *name) {
  const char *v = std::getenv(name);
  return v ? v : "";
}

} // namespace host_file
