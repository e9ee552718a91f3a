// The shared values have no rules of their own: whoever sets one owns its meaning, and a
// reset gives back exactly the values a fresh program starts with.
#include "runtime/call_values.h"

namespace call_values {

Local local;

void Local::reset() {
  *this = Local{};
}

} // namespace call_values
