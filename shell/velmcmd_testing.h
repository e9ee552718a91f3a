// Test support for the interpreter's tests, over the shared one: scratch folders, small
// files, and running the real velmcmd (or another program) with a deadline.
#pragma once

#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmcmd_testing {

inline std::string velmcmd_path() {
  const char *dir = std::getenv("VELMORAN_BUILD_DIR");
  return std::string(dir ? dir : VELMORAN_BUILD_DIR) + "/shell/velmcmd";
}

// A scratch folder of the test's own, removed with it.
struct TempDir {
  test_support::ScratchDir scratch{"velmcmd-test"};
  std::string path = scratch.root;
  std::string operator/(const std::string &name) const { return path + "/" + name; }
};

using test_support::exists;
using test_support::read_file;
using test_support::write_file;

inline std::vector<std::string> names_in(const std::string &dir) {
  std::vector<std::string> out;
  for (auto &e : std::filesystem::directory_iterator(dir))
    out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

struct Options {
  std::string cwd = {};
  std::map<std::string, std::optional<std::string>> env = {}; // nullopt removes a variable
  std::string input = {};                                     // standard input
  int in_fd = -1, out_fd = -1; // given descriptors instead of input / captured output
  std::vector<std::pair<int, int>> pass = {}; // descriptors handed down: (ours, the child's)
  int timeout_ms = 30000;
};

struct Result {
  int code = -1; // exit code; -1 when the deadline passed (the program was killed)
  std::string out, err;
  double seconds = 0;
};

// Starts the program without waiting; the caller waits with finish().
using Running = test_support::Process;

inline test_support::Command command_of(const std::vector<std::string> &argv, const Options &o) {
  test_support::Command c{.argv = argv, .cwd = o.cwd, .join_stderr = false, .pass = o.pass};
  for (const auto &[name, value] : o.env) {
    if (value)
      c.env[name] = *value;
    else
      c.unset.push_back(name);
  }
  if (o.in_fd >= 0)
    c.pass.insert(c.pass.begin(), {o.in_fd, 0});
  else
    c.input = o.input;
  if (o.out_fd >= 0)
    c.pass.insert(c.pass.begin(), {o.out_fd, 1});
  return c;
}

inline Running start(const std::vector<std::string> &argv, const Options &o = {}) {
  return test_support::start(command_of(argv, o));
}

// Collects output until the program ends or the deadline passes (then it is killed).
inline Result finish(Running &r, int timeout_ms = 30000) {
  r.deadline = r.started + std::chrono::milliseconds(timeout_ms);
  const test_support::Outcome o = test_support::finish(r);
  Result res;
  if (!o.timed_out)
    res.code = o.status >= 0 ? o.status : o.signal > 0 ? 128 + o.signal : -1;
  res.out = o.output;
  res.err = o.error;
  res.seconds = o.seconds;
  return res;
}

inline Result run(const std::vector<std::string> &argv, const Options &o = {}) {
  Running r = start(argv, o);
  return finish(r, o.timeout_ms);
}

// velmcmd /C LINE in the given directory.
inline Result velmcmd(const std::string &line, const Options &o = {}) {
  return run({velmcmd_path(), "/C", line}, o);
}

} // namespace velmcmd_testing
