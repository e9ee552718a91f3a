// Test support: a temporary directory of a test's own (removed with it) and whole-file
// reads and writes, so that tests running side by side never share files.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace test_support {

inline std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

struct ScratchDir {
  std::string root;

  explicit ScratchDir(const std::string &prefix = "velm") {
    std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (char *made = mkdtemp(tmpl.data()))
      root = made;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!root.empty())
      std::filesystem::remove_all(root, ec);
  }
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;

  std::string path(const std::string &name) const { return root + "/" + name; }
  void put(const std::string &name, const std::string &bytes) const {
    write_file(path(name), bytes);
  }
  std::string get(const std::string &name) const { return read_file(path(name)); }
};

} // namespace test_support
