// Test support: a scratch folder is made by mkdtemp, never shared, and removed whole with
// its links removed, never followed; a file that is not there reads as empty.
#include "tests/support/scratch_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace test_support {

namespace fs = std::filesystem;

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string &path, const std::string &bytes) {
  std::error_code ec;
  const fs::path parent = fs::path(path).parent_path();
  if (!parent.empty())
    fs::create_directories(parent, ec);
  std::ofstream(path, std::ios::binary) << bytes;
}

bool exists(const std::string &path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

ScratchDir::ScratchDir(const std::string &prefix) {
  std::string pattern = "/tmp/" + prefix + "-XXXXXX";
  if (char *made = mkdtemp(pattern.data()))
    root = made;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  if (!root.empty())
    fs::remove_all(root, ec);
}

void ScratchDir::put(const std::string &name, const std::string &bytes) const {
  write_file(path(name), bytes);
}

std::string ScratchDir::get(const std::string &name) const {
  return read_file(path(name));
}

} // namespace test_support
