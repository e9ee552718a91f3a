// Reading a ZIP archive's structure directly: the end records (ZIP64 too), one pass over
// the central directory a window at a time, and where a member's data starts.
#pragma once

#include "platform/zip/zip_fields.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zip_directory {

// One member as its central directory record describes it (ZIP64 values applied).
struct Entry {
  std::string_view name;   // as stored: code page 437 bytes, never converted
  std::string_view record; // the whole central record (fixed part, name, extra, comment)
  std::string_view extra;  // its extra field
  std::uint16_t made_by = 0, needed = 0, flags = 0, method = 0, dos_time = 0, dos_date = 0;
  std::uint16_t internal_attributes = 0;
  std::uint32_t crc = 0, external_attributes = 0;
  std::uint64_t compressed_size = 0, size = 0;
  std::uint64_t local_offset = 0; // where its local header starts in the file
};

enum class Opened {
  ok,
  unreadable, // the file cannot be opened or read
  not_zip,    // no end record
  damaged,    // an end record that does not fit the file
};

// An open archive and the reading position in its central directory. The directory is
// read through a window that moves along it, so a large one costs no more memory than a
// small one; records are decoded where they lie in the window.
struct Archive {
  int fd = -1;
  std::uint64_t file_size = 0;
  std::uint64_t count = 0; // members, as the end record says
  std::uint64_t shift = 0; // bytes before the archive (a self-extractor's stub)
  std::uint64_t directory_offset = 0, directory_size = 0; // in the file, shift applied
  // The reading position: `next` is the file offset of the next record, `last` that of
  // the record taken last; `seen` the records taken.
  std::uint64_t next = 0, last = 0, seen = 0;
  // The window: the directory's bytes [window_offset, window_offset + window_size), in buf.
  std::uint64_t window_offset = 0;
  std::size_t window_size = 0, capacity = 0;
  std::unique_ptr<char[]> buf;
};

Opened open(const std::string &host, Archive &a);
void close(Archive &a);

// Back to the first record of the central directory.
void rewind(Archive &a);

enum class Step { entry, end, damaged };
// The next central record; end after the count the end record gives, damaged when a
// record is cut short or is not one. The entry's views last until the next call.
Step next(Archive &a, Entry &e);
// The same step, checked alike, giving the record's name alone: a scan for a few
// members decodes only the records it wants, with entry_of_last. The name lasts as an
// entry's views do.
Step next_name(Archive &a, std::string_view &name);
// What a scan for one plain name may pass over without giving it: a name shorter than
// min_length, or (by_tail) one whose folded_tail is not tail. Every record passed over is
// checked as next_name checks it.
struct NameFilter {
  std::size_t min_length = 0;
  bool by_tail = false;
  std::uint32_t tail = 0;
};
// The last four characters of a name of four or more with bit 5 of each cleared: two names
// the same but for the case of their letters give the same value.
std::uint32_t folded_tail(std::string_view name);
// next_name's step, repeated until a record's name passes the filter (or the end).
Step next_name(Archive &a, std::string_view &name, const NameFilter &filter);
// The whole entry of the record taken last, once next_name gave Step::entry and before
// the next step.
void entry_of_last(const Archive &a, Entry &e);

// Where the member's data starts in the file, or 0 when no local header is at its
// offset (or the data would run past the directory).
std::uint64_t data_offset(const Archive &a, const Entry &e);

// Reads count bytes at offset; false on a short read.
bool read_at(const Archive &a, std::uint64_t offset, void *to, std::size_t count);

// The seconds since the epoch (local time) of a DOS date and time, and back.
std::int64_t unix_time(std::uint16_t dos_date, std::uint16_t dos_time);
using zip_fields::dos_time_of;

// Little-endian fields, as every ZIP record holds them.
using zip_fields::le;
using zip_fields::put_le;

} // namespace zip_directory
