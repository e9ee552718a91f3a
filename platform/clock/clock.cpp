// The time of day comes from the coarse real-time clock, its local form kept for the second;
// waits keep to a deadline on the monotonic clock through signals. The fake clock moves only
// when told or waited on, rolling the date over at midnight.
#include "platform/clock/clock.h"

#include <cerrno>
#include <ctime>
#include <poll.h>
#include <vector>

namespace pc_clock {

namespace {

constexpr std::int64_t day_ms = 24LL * 60 * 60 * 1000;

struct LocalNow {
  struct tm tm = {};
  long nanoseconds = 0;
};

// The local time of the last second asked for: a display asks for the time of day with
// every line, and turning seconds into the local calendar costs far more than reading
// the clock. A second's local time cannot change within it.
struct CachedSecond {
  time_t second = -1;
  struct tm tm = {};
};
CachedSecond cached;

// The local time of a reading of the real-time clock.
LocalNow local_at(const struct timespec &ts) {
  LocalNow n;
  if (ts.tv_sec != cached.second) {
    time_t t = ts.tv_sec;
    ::localtime_r(&t, &cached.tm);
    cached.second = ts.tv_sec;
  }
  n.tm = cached.tm;
  n.nanoseconds = ts.tv_nsec;
  return n;
}

// The time of day is read from the kernel's coarse clock: it lags by at most a tick of a
// few milliseconds, far finer than the hundredths it is given in, and costs a fraction of
// a precise reading (a display looks at the time of day with every line).
LocalNow local_now() {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME_COARSE, &ts);
  return local_at(ts);
}

// Milliseconds on one of the kernel's monotonic clocks.
std::int64_t ms_on(clockid_t id) {
  struct timespec ts;
  ::clock_gettime(id, &ts);
  return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::int64_t steady_ms() {
  return ms_on(CLOCK_MONOTONIC);
}

// The time of day of the last coarse reading: the coarse clock moves once a tick, and
// within a tick every reading gives the same time.
struct CachedTime {
  struct timespec ts = {-1, 0};
  TimeOfDay time;
};
CachedTime cached_time;

class RealClock : public Clock {
public:
  TimeOfDay time_of_day() override {
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME_COARSE, &ts);
    if (ts.tv_sec == cached_time.ts.tv_sec && ts.tv_nsec == cached_time.ts.tv_nsec)
      return cached_time.time;
    LocalNow n = local_at(ts);
    cached_time.ts = ts;
    cached_time.time = {n.tm.tm_hour, n.tm.tm_min, n.tm.tm_sec > 59 ? 59 : n.tm.tm_sec,
                        int(n.nanoseconds / 10000000)};
    return cached_time.time;
  }
  Date today() override {
    LocalNow n = local_now();
    return {n.tm.tm_year + 1900, n.tm.tm_mon + 1, n.tm.tm_mday};
  }
  std::int64_t monotonic_ms() override { return steady_ms(); }
  std::int64_t coarse_ms() override { return ms_on(CLOCK_MONOTONIC_COARSE); }
  int wait(int ms, const int *fds, int nfds) override {
    std::vector<struct pollfd> p(nfds > 0 ? std::size_t(nfds) : 0);
    for (int i = 0; i < nfds; ++i)
      p[std::size_t(i)] = {fds[i], POLLIN, 0};
    std::int64_t deadline = steady_ms() + (ms > 0 ? ms : 0);
    for (;;) {
      std::int64_t left = deadline - steady_ms();
      if (left < 0)
        left = 0;
      int r = ::poll(p.data(), nfds_t(p.size()), int(left));
      if (r > 0) {
        for (int i = 0; i < nfds; ++i)
          if (p[std::size_t(i)].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))
            return i;
      }
      if (r < 0 && errno == EINTR && left > 0)
        continue;
      return -1;
    }
  }
};

RealClock real_clock;
Clock *current = &real_clock;

int days_in_month(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

} // namespace

Clock &clock() {
  return *current;
}
void set_clock(Clock *c) {
  current = c ? c : &real_clock;
}

FakeClock::FakeClock(Date d, TimeOfDay t) {
  set(d, t);
}

void FakeClock::set(Date d, TimeOfDay t) {
  date_ = d;
  ms_of_day_ = ((std::int64_t(t.hour) * 60 + t.minute) * 60 + t.second) * 1000 + t.hundredths * 10;
}

TimeOfDay FakeClock::time_of_day() {
  std::int64_t ms = ms_of_day_;
  return {int(ms / 3600000), int(ms / 60000 % 60), int(ms / 1000 % 60), int(ms % 1000 / 10)};
}

Date FakeClock::today() {
  return date_;
}

std::int64_t FakeClock::monotonic_ms() {
  return elapsed_ms_;
}

void FakeClock::advance(std::int64_t ms) {
  if (ms <= 0)
    return;
  elapsed_ms_ += ms;
  ms_of_day_ += ms;
  while (ms_of_day_ >= day_ms) {
    ms_of_day_ -= day_ms;
    if (++date_.day > days_in_month(date_.year, date_.month)) {
      date_.day = 1;
      if (++date_.month > 12) {
        date_.month = 1;
        ++date_.year;
      }
    }
  }
}

int FakeClock::wait(int ms, const int *, int nfds) {
  ++wait_calls;
  if (fds_ready && nfds > 0)
    return 0;
  if (ms > 0) {
    waited_ms += ms;
    advance(ms);
  }
  return -1;
}

} // namespace pc_clock
