// A delay ends once the time of day passes its end or goes back past its start (so midnight
// ends it); each slice runs the before-wait routine, then waits 10 ms on the clock, never spins.
#include "common/waits.h"

#include "common/dates.h"
#include "platform/clock/clock.h"

#include <cstdint>

namespace util {

int multitasker = 3;

namespace {

void (*before_wait)() = nullptr;

} // namespace

void delay_ms(int ms) {
  std::int32_t start = ms_of_day();
  std::int32_t end = start + ms;
  for (;;) {
    give_time_slice();
    std::int32_t now = ms_of_day();
    if (now > end || now < start)
      return;
  }
}

void set_before_wait(void (*fn)()) {
  before_wait = fn;
}

void give_time_slice() {
  if (multitasker == 3)
    multitasker = 2; // no DESQview or DoubleDOS on this host
  if (before_wait)
    before_wait();
  pc_clock::clock().wait(10, nullptr, 0);
}

} // namespace util
