// Writing the screen dump whole (a temporary file and a rename; a device as it stands), so
// a test polling the dump never reads half a screen; and the readers those tests use.
#include "platform/screen/screen_dump.h"

#include "platform/dos/host_file.h"

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace screen_dump {

bool write_atomically(const std::string &path, const std::string &text) {
  host_file::Replacement r;
  if (!host_file::begin_replace(path, "screen", r))
    return false;
  if (host_file::write(r.fd, text.data(), text.size()) != long(text.size())) {
    host_file::abandon_replace(r);
    return false;
  }
  return host_file::commit_replace(r);
}

std::string read(const std::string &path) {
  std::string out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return out;
  char buf[8192];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0)
    out.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return out;
}

std::string row(const std::string &dump, int row) {
  std::size_t start = 0;
  for (int r = 1; r < row; ++r) {
    start = dump.find('\n', start);
    if (start == std::string::npos)
      return {};
    ++start;
  }
  const std::size_t end = dump.find('\n', start);
  return end == std::string::npos ? std::string() : dump.substr(start, end - start);
}

bool wait_for_text(const std::string &path, const std::string &text, int timeout_ms,
                   std::string *last) {
  using steady = std::chrono::steady_clock;
  const auto deadline = steady::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    std::string dump = read(path);
    const bool found = dump.find(text) != std::string::npos;
    if (last)
      *last = std::move(dump);
    if (found)
      return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady::now()).count();
    if (left <= 0)
      return false;
    ::poll(nullptr, 0, static_cast<int>(left < 10 ? left : 10)); // the next look
  }
}

} // namespace screen_dump
