// Test support: runs a command line (with standard error joined to standard output)
// and gives its exit status and output, for checks with independent tools.
#pragma once

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace test_support {

struct Outcome {
  int status = -1;    // the exit code; -1 when the command did not end normally
  std::string output; // standard output and standard error together
};

inline Outcome run(const std::string &command) {
  Outcome r;
  FILE *p = popen((command + " 2>&1").c_str(), "r");
  if (!p)
    return r;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
    r.output.append(buffer, n);
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

} // namespace test_support
