// Writing a ZIP archive front to back: members copied as they are from another archive
// or deflated from bytes, then the central directory and its end records (ZIP64 when
// the count needs it).
#pragma once

#include "shell/zip_directory.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zip_writer {

// An archive being written to fd (buffered: nothing is complete before finish).
struct Writer {
  int fd = -1;
  std::string pending;             // bytes not yet written to fd
  std::uint64_t offset = 0;        // bytes of the archive so far, pending ones included
  std::string directory;           // the central records so far
  std::uint64_t count = 0;         // members
  std::unique_ptr<char[]> packed;  // deflate's output (never zero-filled), kept between
  std::size_t packed_capacity = 0; // members
};

enum class Result { ok, read_failed, write_failed, too_large };

// Copies a member of `from` under `name` (its data untouched), with the central
// record's extra field and comment given (a ZIP64 field in it is dropped: the sizes
// are written whole here).
Result copy_member(Writer &w, const zip_directory::Archive &from, const zip_directory::Entry &e,
                   std::string_view name, std::string_view central_extra, std::string_view comment);

// Adds bytes under `name`, deflated at the normal level, stamped with mtime (seconds
// since the epoch).
Result add_member(Writer &w, std::string_view name, std::string_view data, std::int64_t mtime);

// Writes the central directory and end records, and everything still pending.
Result finish(Writer &w);

} // namespace zip_writer
