// Packing a ZIP archive in memory with zlib: members deflated at the normal level or
// stored, then the central directory and end record; buffers kept from one to the next.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include <zlib.h>

namespace zip_pack {

struct Packer {
  std::string bytes;     // the archive so far
  std::string directory; // its central records so far
  std::uint32_t count = 0;
  z_stream z{};
  bool z_ready = false;
};

// Empties the archive, keeping the buffers for the next one.
void restart(Packer &p);

// Adds data under name (code page 437 bytes), deflated or stored. False when the
// archive would grow past what a plain (not ZIP64) archive can hold.
bool add(Packer &p, std::string_view name, std::string_view data, std::time_t mtime, bool compress);

// Appends the central directory and the end record: bytes is then the whole archive.
bool finish(Packer &p);

// Frees zlib's state.
void release(Packer &p);

} // namespace zip_pack
