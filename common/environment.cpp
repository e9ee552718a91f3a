// Environment switches: whether an environment variable turns a feature on.
// (The reading of the environment itself is the host file layer's.)
#include "common/environment.h"

#include "common/texts.h"
#include "platform/dos/host_file.h"

#include <string>

namespace util {

bool env_is_on(const char *name) {
  std::string v = host_file::environment(name).substr(0, 20);
  upper_case(v);
  return v == "ON";
}

} // namespace util
