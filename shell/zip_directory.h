// The ZIP end record and central directory read directly: finding one member of a large
// archive without building a table of all of them, and a one-member directory for it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace zip_directory {

struct Member {
  std::string name;               // as stored: code page 437 bytes, never converted
  std::uint64_t local_offset = 0; // where its local header starts in the file
  std::uint64_t compressed_size = 0;
  std::string central_record; // its central directory record as stored
};

enum class Found {
  one,    // exactly one member fits
  none,   // the directory was read whole and no member fits
  unsure, // not an archive this reader handles alone (ZIP64, several disks, damage,
          // several members fit): the full reader must decide
};

// Scans the central directory of the open archive for the member whose stored name
// satisfies wanted.
Found find_one(std::FILE *archive, const std::function<bool(std::string_view)> &wanted,
               Member &member);

// The length of the local header at offset (fixed part, name and extra field), or 0
// when no local header starts there.
std::uint64_t local_header_size(std::FILE *archive, std::uint64_t offset);

// A central directory that holds only the member, with its local header moved to offset
// 0, and the end record after it; directory_offset is where the directory will stand.
std::string one_member_directory(const Member &member, std::uint64_t directory_offset);

} // namespace zip_directory
