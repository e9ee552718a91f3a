// Environment switches: whether an environment variable turns a feature on.
// (The reading of the environment itself is the host file layer's.)
#pragma once

namespace util {

// True when the environment variable's value, cut to 20 characters and
// upper-cased, equals "ON".
bool env_is_on(const char *name);

} // namespace util
