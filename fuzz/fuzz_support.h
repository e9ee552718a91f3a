// Shared by the fuzz targets: one scratch folder per fuzzing process (removed at exit),
// whole-file writes into it, and a check that ends the run loudly when it fails.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace fuzz_support {

// The folder of this process, made on first use under the temporary directory.
inline const std::string &scratch() {
  // Never destroyed: the exit handler that removes the folder still needs its name.
  static const std::string *dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velm-fuzz-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
      std::abort();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(scratch(), ec);
    });
    return new std::string(tmpl);
  }();
  return *dir;
}

inline std::string path(std::string_view name) {
  return scratch() + "/" + std::string(name);
}

// Writes the bytes as the scratch file name (replacing it); gives its path.
inline std::string put(std::string_view name, std::string_view bytes) {
  std::string p = path(name);
  std::ofstream(p, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), std::streamsize(bytes.size()));
  return p;
}

// Removes everything inside the scratch folder, the folder itself kept.
inline void clear() {
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(scratch(), ec))
    std::filesystem::remove_all(e.path(), ec);
}

// A property the reader must keep: a failure is a finding like a crash.
inline void check(bool ok, const char *what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

inline std::string_view text(const std::uint8_t *data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char *>(data), size);
}

// Input whose first byte picks the size of the pieces (1 to most) the rest is fed in.
struct Pieces {
  std::size_t size;
  std::string_view bytes;
};
inline Pieces pieces(const std::uint8_t *data, std::size_t size, std::size_t most) {
  return {std::size_t(data[0] % most) + 1, text(data + 1, size - 1)};
}

} // namespace fuzz_support
