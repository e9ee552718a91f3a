// The one clock: local wall-clock time with hundredths, the date, a monotonic reading,
// and waits that sleep in poll(). Tests install a fake clock that moves only when told.
#pragma once

#include <cstdint>

namespace pc_clock {

struct TimeOfDay {
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};
struct Date {
  int year = 1980, month = 1, day = 1; // full year, 1-12, 1-31
};

class Clock {
public:
  virtual ~Clock() = default;
  virtual TimeOfDay time_of_day() = 0;
  virtual Date today() = 0;
  // Milliseconds on a clock that only moves forward: never set, never wrapped at midnight.
  // For time-outs and intervals; its zero means nothing.
  virtual std::int64_t monotonic_ms() = 0;
  // The same clock read cheaply, a few milliseconds behind at most: for intervals of
  // tens of milliseconds looked at many times a second (the local screen's redraw and
  // keyboard looks during output).
  virtual std::int64_t coarse_ms() { return monotonic_ms(); }
  // Sleeps up to ms milliseconds or until one of the descriptors is readable (or hung up).
  // Gives the index in fds of the first ready descriptor, or -1 when the time ran out.
  virtual int wait(int ms, const int *fds, int nfds) = 0;
};

Clock &clock();           // the clock in use: the real one unless a test set another
void set_clock(Clock *c); // nullptr puts the real clock back

// A clock for tests: starts at the given date and time and moves forward only through
// advance() or wait() (a wait on it returns at once, the time moved by ms, with no
// descriptor ready unless fds_ready is set). Its monotonic reading starts at 0 and moves
// with advance() and wait() only; set() leaves it.
class FakeClock : public Clock {
public:
  FakeClock(Date d = {1994, 6, 15}, TimeOfDay t = {12, 0, 0, 0});
  TimeOfDay time_of_day() override;
  Date today() override;
  std::int64_t monotonic_ms() override;
  int wait(int ms, const int *fds, int nfds) override;
  void advance(std::int64_t ms); // crosses midnight into the next day
  void set(Date d, TimeOfDay t);
  std::int64_t waited_ms = 0; // total time spent in wait()
  int wait_calls = 0;
  bool fds_ready = false; // when set, wait() reports descriptor 0 ready without moving time

private:
  Date date_;
  std::int64_t ms_of_day_;
  std::int64_t elapsed_ms_ = 0;
};

} // namespace pc_clock
