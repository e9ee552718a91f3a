// The line's sender: only the write lock's holder touches the front chunk, and new bytes
// go into a chunk of their own while the front is the only one, so no write sees a
// chunk grow or move under it. Stopping breaks every wait through the wake pipe.
#include "platform/port/line_sender.h"

#include "platform/port/endpoint.h"
#include "platform/port/line_io.h"
#include "platform/process/signals.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace line_sender {

namespace {

using Clock = std::chrono::steady_clock;

// A blocking write's time to move something before the thread's timer breaks it.
constexpr auto one_wait = std::chrono::milliseconds(endpoint::write_wait_ms);

// The timer's setting that fires once after `after` (at least a millisecond).
itimerspec firing_after(Clock::duration after) {
  const long long ns = std::max<long long>(
      1000000, std::chrono::duration_cast<std::chrono::nanoseconds>(after).count());
  return {{0, 0}, {time_t(ns / 1000000000), long(ns % 1000000000)}};
}

} // namespace

Sender::Sender(int fd, bool socket) : fd_(fd), socket_(socket) {
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
    wake_[0] = wake_[1] = -1;
  if (!socket && ::isatty(fd)) {
    // The same terminal opened again: a description of its own, which blocks.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    blocking_fd_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (blocking_fd_ >= 0)
      signals::thread_wake_signal(); // its handler, before the thread can be sent it
  }
  // The door's handlers and its wake pipe keep working on the door's own thread.
  thread_ = signals::thread_without_signals([this] { run(); });
}

Sender::~Sender() {
  stop();
  for (int fd : wake_)
    if (fd >= 0)
      ::close(fd);
  if (blocking_fd_ >= 0)
    ::close(blocking_fd_);
}

bool Sender::hand(std::string_view bytes, bool always) {
  if (lost_ || bytes.empty()) {
    open_.clear();
    return true;
  }
  if (!open_.empty() && open_.size() + bytes.size() > gather_limit && !send_gathering(always))
    return false;
  if (open_.capacity() < gather_limit)
    open_.reserve(gather_limit);
  open_.append(bytes);
  if (open_.size() >= gather_limit)
    send_gathering(false); // refused, it stays open: the next hand waits for room
  return true;
}

// A full gathering goes out: queued and written as far as the line takes it, the rest
// the thread's. Refused (the queue is full), what waits is the thread's all the same.
bool Sender::send_gathering(bool always) {
  const bool queued = queue_open(always);
  // With a blocking descriptor the thread writes a gathering in one call: it is the
  // thread's at once, rather than written here a few KiB at a time.
  if (!queued || blocking_fd_ >= 0 || !push_now())
    release();
  return queued;
}

bool Sender::queue_open(bool always) {
  if (open_.empty())
    return true;
  std::lock_guard<std::mutex> lock(mutex_);
  if (lost_ || stopping_) {
    open_.clear();
    return true;
  }
  if (waiting_ >= hand_limit && !always)
    return false;
  waiting_ += open_.size();
  chunks_.emplace_back();
  chunks_.back().swap(open_); // no copy: the gathering itself is queued
  return true;
}

bool Sender::push_now() {
  queue_open(true);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (due_ || lost_ || chunks_.empty())
      return lost_ || chunks_.empty();
  }
  std::lock_guard<std::mutex> writing(write_mutex_);
  return write_waiting() != Step::full;
}

void Sender::release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (chunks_.empty() || lost_)
      return;
    due_ = true;
  }
  work_.notify_one();
}

bool Sender::releasing() {
  std::lock_guard<std::mutex> lock(mutex_);
  return due_;
}

std::size_t Sender::room() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (lost_ || stopping_)
    return gather_limit;
  return waiting_ < hand_limit ? gather_limit : 0;
}

bool Sender::has_room() {
  return room() > 0;
}

bool Sender::wait_progress(int ms, bool for_room) {
  std::unique_lock<std::mutex> lock(mutex_);
  const std::uint64_t written = written_, given_up = given_up_;
  // The waiter is woken once, when nothing (or little enough) waits any more, rather than
  // at each write the line takes.
  const bool settled = moved_.wait_for(lock, std::chrono::milliseconds(ms < 0 ? 0 : ms), [&] {
    return given_up_ != given_up || lost_ || chunks_.empty() || (for_room && waiting_ <= room_mark);
  });
  return settled || written_ != written;
}

void Sender::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  if (wake_[1] >= 0) {
    const char b = 0;
    (void)!::write(wake_[1], &b, 1);
  }
  // A blocking write is broken by the wake signal; sent again until the thread is out, as
  // one sent just before the thread began its write would find nothing to break.
  if (blocking_fd_ >= 0 && thread_.joinable()) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!ran_) {
      ::pthread_kill(thread_.native_handle(), signals::thread_wake_signal());
      moved_.wait_for(lock, std::chrono::milliseconds(20), [&] { return ran_.load(); });
    }
  }
  if (thread_.joinable())
    thread_.join();
  drop_waiting();
  open_.clear();
}

// Drops what waits; the caller holds the write lock or no other thread writes.
void Sender::drop_waiting() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    chunks_.clear();
    front_done_ = 0;
    waiting_ = 0;
    due_ = false;
  }
  moved_.notify_all();
}

// Writes the waiting chunks in order until none waits, the line is full or it fails.
// Only the holder of the write lock touches the front chunk: hand() only adds at the
// back, which leaves the front where it is.
Sender::Step Sender::write_waiting(bool blocking) {
  // The timer is not armed before each blocking write but once in half a wait: it counts
  // from the thread's last progress, and a firing that comes sooner (it was armed before
  // that progress) arms it again for the rest of the wait. Armed again well before it
  // would fire, it never fires between two writes, where it would break neither.
  bool armed = false;
  Clock::time_point progress = Clock::now(), armed_at;
  for (;;) {
    const std::string *front;
    std::size_t done;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (lost_)
        return Step::failed;
      if (blocking && stopping_)
        return Step::full;
      if (chunks_.empty()) {
        due_ = false;
        return Step::all_out;
      }
      front = &chunks_.front();
      done = front_done_;
    }
    const std::string_view rest = std::string_view(*front).substr(done);
    if (blocking && timed_) {
      const Clock::time_point now = Clock::now();
      if (!armed || now - armed_at >= one_wait / 2) {
        const itimerspec when = firing_after(one_wait - (now - progress));
        ::timer_settime(timer_, 0, &when, nullptr);
        armed = true;
        armed_at = now;
      }
    }
    const long n = blocking ? ::write(blocking_fd_, rest.data(), rest.size())
                            : line_io::put(fd_, socket_, rest);
    if (n > 0) {
      // A write the line took only part of found its buffer full: the next waits for
      // room rather than trying at once for nothing. A blocking write comes back short
      // only when broken (the timer, a stop): the next goes on, the timer armed again.
      const bool full = !blocking && std::size_t(n) < rest.size();
      if (blocking) {
        progress = Clock::now();
        armed = armed && std::size_t(n) == rest.size();
      }
      bool room_came; // a waiter for room has it now
      {
        std::lock_guard<std::mutex> lock(mutex_);
        room_came = waiting_ > room_mark && waiting_ - std::size_t(n) <= room_mark;
        front_done_ += std::size_t(n);
        waiting_ -= std::size_t(n);
        written_ += std::uint64_t(n);
        if (front_done_ == front->size()) {
          chunks_.pop_front();
          front_done_ = 0;
        }
        if (chunks_.empty()) {
          due_ = false;
          moved_.notify_all();
          return Step::all_out;
        }
      }
      if (room_came)
        moved_.notify_all();
      if (full)
        return Step::full;
      continue; // other waiters wait for the end of the queue, not for each write
    }
    if (n < 0 && errno == EINTR && !blocking)
      continue;
    if (n < 0 && errno == EINTR && blocking) {
      armed = false;
      if (timed_ && Clock::now() - progress < one_wait)
        continue; // fired sooner than a wait after the last progress (or a stop broke it)
    }
    if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
      return Step::full; // blocking: broken with nothing moved for a wait's time

    // EPIPE, EIO, ECONNRESET: the other side has gone. On a pipe the door's own write
    // would have raised SIGPIPE, which ends its call: raised here for it.
    if (errno == EPIPE && !socket_)
      ::kill(::getpid(), SIGPIPE);
    lost_ = true;
    drop_waiting();
    return Step::failed;
  }
}

bool Sender::wait_for_work() {
  std::unique_lock<std::mutex> lock(mutex_);
  work_.wait(lock, [&] { return stopping_ || (due_ && !chunks_.empty() && !lost_); });
  return !stopping_;
}

void Sender::give_up() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++given_up_;
  }
  std::lock_guard<std::mutex> writing(write_mutex_);
  drop_waiting();
}

void Sender::run_blocking() {
  sigset_t wake;
  sigemptyset(&wake);
  sigaddset(&wake, signals::thread_wake_signal());
  ::pthread_sigmask(SIG_UNBLOCK, &wake, nullptr);
  // The thread's timer: armed before each write, it breaks one the line has not moved for
  // a wait's time. Without it (none could be made) a write waits as long as the line.
  sigevent ev{};
  ev.sigev_notify = SIGEV_THREAD_ID;
  ev.sigev_signo = signals::thread_wake_signal();
  ev._sigev_un._tid = ::gettid();
  timed_ = ::timer_create(CLOCK_MONOTONIC, &ev, &timer_) == 0;
  int idle = 0;
  while (wait_for_work()) {
    Step step;
    std::uint64_t before;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      before = written_;
    }
    bool moved;
    {
      std::lock_guard<std::mutex> writing(write_mutex_);
      step = write_waiting(true);
      std::lock_guard<std::mutex> lock(mutex_);
      moved = written_ != before;
    }
    if (step != Step::full || moved) {
      idle = 0;
      continue;
    }
    if (++idle >= endpoint::write_idle_waits) {
      give_up(); // a line that takes nothing for this long has what waits dropped
      idle = 0;
    }
  }
  if (timed_)
    ::timer_delete(timer_);
}

void Sender::run() {
  if (blocking_fd_ >= 0) {
    run_blocking();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ran_ = true;
    }
    moved_.notify_all();
    return;
  }
  int idle = 0;
  while (wait_for_work()) {
    Step step;
    {
      std::lock_guard<std::mutex> writing(write_mutex_);
      step = write_waiting();
    }
    if (step != Step::full) {
      idle = 0;
      continue;
    }
    pollfd p[2] = {{fd_, POLLOUT, 0}, {wake_[0], POLLIN, 0}};
    const int r = ::poll(p, wake_[0] >= 0 ? 2 : 1, endpoint::write_wait_ms);
    if (r > 0 && (p[1].revents & POLLIN))
      return; // stopping
    if (r > 0 && (p[0].revents & (POLLERR | POLLHUP | POLLNVAL))) {
      lost_ = true;
      std::lock_guard<std::mutex> writing(write_mutex_);
      drop_waiting();
    } else if (r == 0 && ++idle >= endpoint::write_idle_waits) {
      give_up(); // a line that takes nothing for this long has what waits dropped
      idle = 0;
    } else if (r > 0) {
      idle = 0;
    }
  }
}

} // namespace line_sender
