// Of a line rewritten with CR only its last form is shown, and only once an interval. The
// relay's thread takes no signals, so stop signals reach the interpreter's; it ends at the end
// of the bytes or when finish's deadline passes, and prints what is left either way.
#include "shell/sender_messages.h"

#include "platform/clock/clock.h"
#include "platform/port/line_io.h"
#include "platform/process/signals.h"
#include "shell/host_io.h"

#include <chrono>

namespace sender_messages {

std::string collapse(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end);
    const std::size_t cr = line.rfind('\r');
    out += cr == std::string_view::npos ? line : line.substr(cr);
    if (end == std::string_view::npos)
      break;
    out += '\n';
    text.remove_prefix(end + 1);
  }
  return out;
}

std::string take(Throttle &t, std::string_view bytes, std::int64_t now_ms) {
  t.pending += bytes;
  if (t.pending.empty() || (t.shown_ms >= 0 && now_ms - t.shown_ms < progress_interval_ms))
    return {};
  t.shown_ms = now_ms;
  return rest(t);
}

std::string rest(Throttle &t) {
  std::string out = collapse(t.pending);
  t.pending.clear();
  return out;
}

Relay::Relay(int from_fd, int to_fd) : from_(from_fd), to_(to_fd) {
  // Stop signals keep reaching the transfer's pump on the interpreter's own thread.
  thread_ = signals::thread_without_signals([this] { run(); });
}

Relay::~Relay() {
  finish();
}

void Relay::finish(int deadline_ms) {
  if (!thread_.joinable())
    return;
  {
    // The thread ends by itself at the end of the bytes; past the deadline it is told to.
    std::unique_lock<std::mutex> lock(mutex_);
    ended_.wait_for(lock, std::chrono::milliseconds(deadline_ms), [&] { return done_; });
  }
  stopping_ = true;
  thread_.join();
}

void Relay::run() {
  Throttle t;
  std::string piece;
  while (!stopping_) {
    line_io::Watch w;
    w.fd = from_;
    w.read = true;
    const line_io::Waited waited = line_io::wait(&w, 1, int(progress_interval_ms));
    std::string out;
    bool closed = false;
    if (waited == line_io::Waited::ready && (w.readable || w.broken)) {
      const line_io::Io r = line_io::read_some(from_, piece, 4096);
      if (r == line_io::Io::moved)
        out = take(t, piece, pc_clock::clock().monotonic_ms());
      closed = r == line_io::Io::closed;
    } else if (waited == line_io::Waited::failed) {
      closed = true;
    } else {
      out = take(t, {}, pc_clock::clock().monotonic_ms()); // the interval may have passed
    }
    if (closed)
      out += rest(t);
    if (!out.empty())
      host_io::print(to_, out);
    if (closed)
      break;
  }
  const std::string last = rest(t);
  if (!last.empty())
    host_io::print(to_, last);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  ended_.notify_all();
}

} // namespace sender_messages
