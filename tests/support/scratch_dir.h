// Test support: a temporary folder of a test's own under /tmp (removed with it) and
// whole-file reads and writes, so that tests running side by side never share files.
#pragma once

#include <string>

namespace test_support {

std::string read_file(const std::string &path);
// Writes the bytes, making the folders on the way.
void write_file(const std::string &path, const std::string &bytes);
bool exists(const std::string &path);

struct ScratchDir {
  std::string root; // empty when it could not be made

  explicit ScratchDir(const std::string &prefix = "velm");
  ~ScratchDir(); // removes the folder and everything in it
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;

  std::string path(const std::string &name) const { return root + "/" + name; }
  void put(const std::string &name, const std::string &bytes) const;
  std::string get(const std::string &name) const;
};

} // namespace test_support
