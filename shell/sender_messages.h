// A transfer program's messages on their way to the local screen: whole lines as they
// come, the progress line it rewrites with each block at most ten times a second.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace sender_messages {

constexpr std::int64_t progress_interval_ms = 100;

// What waits to be shown and when something was last shown.
struct Throttle {
  std::string pending;
  std::int64_t shown_ms = -1;
};

// What to show of a text: each line from the last CR in it (what the screen would show
// of it once the CRs had done their work), line ends kept.
std::string collapse(std::string_view text);
// Takes bytes that came at now_ms; gives what goes to the screen now: everything waiting,
// collapsed, once an interval has passed since the last showing (or at the first bytes).
std::string take(Throttle &t, std::string_view bytes, std::int64_t now_ms);
// Whatever still waits, collapsed (at the program's end).
std::string rest(Throttle &t);

// Relays a descriptor's bytes to another on a thread of its own until the writing end
// closes, or until finish() has waited its deadline.
class Relay {
public:
  Relay(int from_fd, int to_fd);
  ~Relay(); // finish()
  Relay(const Relay &) = delete;
  Relay &operator=(const Relay &) = delete;
  // Waits up to deadline_ms for the writing end to close, then shows what waits.
  void finish(int deadline_ms = 1000);

private:
  void run();
  int from_, to_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false; // the writing end has closed and everything is shown
  std::thread thread_;
};

} // namespace sender_messages
