// The first 20 characters of the value, upper-cased, are compared with ON; the environment is
// read through the host file layer, never here.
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
