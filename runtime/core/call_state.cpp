// The values are plain: nothing here decides; the disconnect flag is the one value a
// signal handler writes, so it stays outside the resettable values.
#include "runtime/core/call_state.h"

namespace call_state {

Local local;

volatile std::sig_atomic_t hangup_flag = 0;

void reset() {
  local = Local{};
  hangup_flag = 0;
}

bool hangup_signalled() {
  return hangup_flag != 0;
}

} // namespace call_state
