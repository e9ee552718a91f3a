// Keys are read without blocking, and an extended key (0, then its scan code) is kept or
// dropped whole, even split across reads. A FIFO is opened for writing too, so it never reads
// as ended; a plain file read to its end offers no descriptor to wait on.
#include "platform/screen/key_source.h"

#include "platform/clock/clock.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace key_source {

namespace {

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR));
}

class PcKeyFile : public KeySource {
public:
  PcKeyFile(int fd, bool fifo) : fd_(fd), fifo_(fifo) {}
  ~PcKeyFile() override { ::close(fd_); }

  bool next(keys::PcKey &key) override {
    if (stream_.ready.empty())
      fill();
    if (stream_.ready.empty())
      return false;
    key = stream_.ready.front();
    stream_.ready.pop_front();
    return true;
  }
  int fd() const override { return at_end_ ? -1 : fd_; }

private:
  void fill() {
    char buf[256];
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n > 0) {
      take_pc_bytes(stream_, std::string_view(buf, static_cast<std::size_t>(n)));
      at_end_ = false;
    } else if (n == 0 && !fifo_) {
      at_end_ = true; // a plain file read to its end: poll() would report it readable forever
    }
  }

  int fd_;
  bool fifo_;
  bool at_end_ = false;
  PcKeyStream stream_;
};

class TerminalKeys : public KeySource {
public:
  TerminalKeys(int fd, bool utf8) : fd_(fd) { decoder_.utf8 = utf8; }

  bool next(keys::PcKey &key) override {
    const std::int64_t now_ms = pc_clock::clock().monotonic_ms();
    if (decoder_.ready.empty() && fd_ >= 0 && readable(fd_)) {
      char buf[256];
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n > 0)
        keys::feed(decoder_, std::string_view(buf, static_cast<std::size_t>(n)), now_ms);
      else if (n == 0 || (errno != EAGAIN && errno != EINTR))
        fd_ = -1; // the terminal went away
    }
    return keys::next_key(decoder_, key, now_ms);
  }
  int fd() const override { return fd_; }
  int wait_ms() const override { return keys::wait_ms(decoder_, pc_clock::clock().monotonic_ms()); }

private:
  int fd_;
  keys::Decoder decoder_;
};

} // namespace

void ScriptedKeys::push(std::string_view pc_keys) {
  take_pc_bytes(stream_, pc_keys);
}

bool ScriptedKeys::next(keys::PcKey &key) {
  if (stream_.ready.empty())
    return false;
  key = stream_.ready.front();
  stream_.ready.pop_front();
  return true;
}

void take_pc_bytes(PcKeyStream &s, std::string_view bytes) {
  const auto keep = [&s](keys::PcKey k) {
    if (s.limit != 0 && s.ready.size() >= s.limit)
      ++s.dropped;
    else
      s.ready.push_back(k);
  };
  for (char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    if (s.have_zero) {
      keep(keys::PcKey{0, b});
      s.have_zero = false;
    } else if (b == 0) {
      s.have_zero = true; // an extended key is kept or dropped whole, with its scan code
    } else {
      keep(keys::PcKey{b, 0});
    }
  }
}

std::unique_ptr<KeySource> open_pc_key_file(const std::string &path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return nullptr;
  const bool fifo = S_ISFIFO(st.st_mode);
  // O_RDWR on a FIFO: we are a writer too, so reads never see end-of-file and poll()
  // never reports a hang-up between the test's writers.
  const int fd = ::open(path.c_str(), (fifo ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return nullptr;
  return std::make_unique<PcKeyFile>(fd, fifo);
}

std::unique_ptr<KeySource> terminal_keys(int fd, bool utf8) {
  return std::make_unique<TerminalKeys>(fd, utf8);
}

} // namespace key_source
