// Writing a ZIP archive front to back, for PKZIP and the database builder alike: local
// headers and data (deflated at the normal level, or stored), the central directory and
// the end records (ZIP64 when the count or the sizes need it).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <zlib.h>

namespace zip_write {

// An archive being written: onto fd in pieces, or with fd -1 kept whole in bytes.
struct Writer {
  int fd = -1;
  std::string bytes;               // the bytes not yet written to fd (all of them with fd -1)
  std::uint64_t offset = 0;        // bytes of the archive so far, unwritten ones included
  std::string directory;           // the central records so far
  std::uint64_t count = 0;         // members
  z_stream z{};                    // deflate's state, kept from one member to the next
  bool z_ready = false;            //
  std::unique_ptr<char[]> packed;  // deflate's output (never zero-filled), kept between
  std::size_t packed_capacity = 0; // members
};

enum class Result { ok, read_failed, write_failed, too_large };

// The fields a local header and a central record share.
struct Fields {
  std::uint16_t needed, flags, method, dos_time, dos_date;
  std::uint32_t crc;
  std::uint64_t compressed_size, size;
};

// Appends bytes to the archive (written out once enough has gathered on an fd).
bool emit(Writer &w, std::string_view bytes);

// A member's local header and central record; its data (f.compressed_size bytes) must
// follow at once through emit. too_large when a field would not fit its record.
Result start_member(Writer &w, const Fields &f, std::string_view name, std::string_view local_extra,
                    std::string_view central_extra, std::string_view comment, std::uint16_t made_by,
                    std::uint16_t internal, std::uint32_t external);

// Adds data under name (bytes as stored, never converted), deflated at the normal level
// or stored, stamped with mtime (seconds since the epoch), made by DOS with the archive
// attribute.
Result add_member(Writer &w, std::string_view name, std::string_view data, std::int64_t mtime,
                  bool compress = true);

// The central directory and the end records, and everything still unwritten.
Result finish(Writer &w);

// Empties the archive for the next one, keeping the buffers and deflate's state.
void restart(Writer &w);
// Frees deflate's state.
void release(Writer &w);

} // namespace zip_write
