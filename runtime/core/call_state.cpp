// The call's values that the line and the records need: who the caller is, which port
// and driver, and whether the call has ended. Start-up sets them; the policy floor reads.
#include "runtime/core/call_state.h"

namespace call_state {

Values values;

volatile std::sig_atomic_t hangup_flag = 0;

void reset() {
  values = Values{};
  hangup_flag = 0;
}

bool hangup_signalled() {
  return hangup_flag != 0;
}

} // namespace call_state
