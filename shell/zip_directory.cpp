// The end record is looked for in the last 22 bytes, then in the last 64 KB; every size and
// offset is checked against the file before it is used, so a damaged archive is refused, never
// read past; bytes before the archive are allowed for by one shift of all offsets.
#include "shell/zip_directory.h"

#include "platform/dos/host_file.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace zip_directory {

namespace {

// The byte layout of the records used here (all little-endian).
namespace eocd {
// Read as little-endian, this is the byte sequence P, K, 5, 6 in the file.
constexpr std::uint32_t signature = 0x06054b50;
// Positions are counted from the start of the record; fixed is its length without the variable
// part that follows, here the archive comment.
constexpr std::size_t disk = 4, directory_disk = 6, entries_here = 8, entries = 10, size = 12,
                      offset = 16, comment_length = 20, fixed = 22;
} // namespace eocd
namespace locator {
constexpr std::uint32_t signature = 0x07064b50;
constexpr std::size_t end_offset = 8, fixed = 20;
} // namespace locator
namespace eocd64 {
constexpr std::uint32_t signature = 0x06064b50;
constexpr std::size_t disk = 16, directory_disk = 20, entries_here = 24, entries = 32, size = 40,
                      offset = 48, fixed = 56;
} // namespace eocd64
namespace central {
constexpr std::uint32_t signature = 0x02014b50;
constexpr std::size_t made_by = 4, needed = 6, flags = 8, method = 10, time = 12, date = 14,
                      crc = 16, compressed_size = 20, size = 24, name_length = 28,
                      extra_length = 30, comment_length = 32, disk_start = 34, internal = 36,
                      external = 38, local_offset = 42, fixed = 46;
} // namespace central
namespace local {
constexpr std::uint32_t signature = 0x04034b50;
constexpr std::size_t name_length = 26, extra_length = 28, fixed = 30;
} // namespace local

constexpr std::uint16_t zip64_extra_id = 0x0001;
// The bytes of the directory read at a time: few pages to fault in at the first read, and
// they stay in the processor's cache while the records are scanned (128 KB took longer at
// 10,000 members). A record of the largest size (its name, extra field and comment each
// 65,535 bytes) gets a window of its own.
constexpr std::size_t window_bytes = 32 << 10;

bool read_exact(int fd, std::uint64_t offset, void *to, std::size_t count) {
  return host_file::read_at(fd, offset, to, count);
}

// Where the end record starts; false when there is none. rec gets its fixed part.
bool find_end_record(const Archive &a, std::uint64_t &at, char rec[eocd::fixed]) {
  // Most archives have no comment: the record is then the last 22 bytes.
  if (a.file_size < eocd::fixed)
    return false;
  if (read_exact(a.fd, a.file_size - eocd::fixed, rec, eocd::fixed) &&
      le(rec, 4) == eocd::signature && le(rec + eocd::comment_length, 2) == 0) {
    at = a.file_size - eocd::fixed;
    return true;
  }
  // The comment's length is a 2-byte value, so the record starts within the last 22 + 65535 =
  // 65557 bytes, or anywhere in a smaller file.
  const std::uint64_t tail_size = std::min<std::uint64_t>(a.file_size, eocd::fixed + 0xFFFF);
  std::string tail(tail_size, '\0');
  if (!read_exact(a.fd, a.file_size - tail_size, tail.data(), tail_size))
    return false;
  // Searches backwards, so the match nearest the end of the file wins. The test comes before the
  // decrement: a 22-byte tail starts with i at 1 and the body sees 0, the only place the record
  // fits.
  for (std::size_t i = tail.size() - eocd::fixed + 1; i-- > 0;) {
    // Signature bytes can also occur by chance; a candidate whose comment would run past the end
    // of the file is passed over. Bytes left over after the comment are accepted.
    if (le(tail.data() + i, 4) != eocd::signature ||
        i + eocd::fixed + le(tail.data() + i + eocd::comment_length, 2) > tail.size())
      continue;
    // Turns a position in the tail into one in the file: with 100000 bytes the tail starts at
    // 34443, so a match at 65000 gives 99443.
    at = a.file_size - tail_size + i;
    std::memcpy(rec, tail.data() + i, eocd::fixed);
    return true;
  }
  return false;
}

// The ZIP64 end record named by the locator just before the end record at `at`: its
// values replace the end record's. False when there is no locator; damaged when one is
// there but its record is not.
bool read_zip64_end(Archive &a, std::uint64_t at, bool &damaged) {
  char loc[locator::fixed];
  // There must be room for both the locator (20 bytes) and the record (56) before the end record,
  // which also keeps the subtractions below from going under zero.
  if (at < locator::fixed + eocd64::fixed ||
      !read_exact(a.fd, at - locator::fixed, loc, sizeof loc) || le(loc, 4) != locator::signature)
    return false;
  // The record is where the locator says, or (bytes before the archive) right before it.
  char rec[eocd64::fixed];
  std::uint64_t where = le(loc + locator::end_offset, 8);
  // The record has to end no later than the locator begins. The locator's position counts from the
  // archive's own start, so it misses when other bytes precede the archive; the second try then
  // works only for a record of exactly 56 bytes.
  if (where + eocd64::fixed > at - locator::fixed || !read_exact(a.fd, where, rec, sizeof rec) ||
      le(rec, 4) != eocd64::signature) {
    where = at - locator::fixed - eocd64::fixed;
    if (!read_exact(a.fd, where, rec, sizeof rec) || le(rec, 4) != eocd64::signature) {
      // Returning true here stops open() from falling back to the end record's values, which it
      // would otherwise take as if no locator existed.
      damaged = true;
      return true;
    }
  }
  a.count = le(rec + eocd64::entries, 8);
  a.directory_size = le(rec + eocd64::size, 8);
  a.directory_offset = le(rec + eocd64::offset, 8);
  damaged = le(rec + eocd64::disk, 4) != 0 || le(rec + eocd64::directory_disk, 4) != 0 ||
            le(rec + eocd64::entries_here, 8) != a.count ||
            a.directory_offset + a.directory_size > where ||
            a.directory_offset > where; // no overflow past the record
  if (!damaged)
    a.shift = where - (a.directory_offset + a.directory_size);
  return true;
}

// Moves the window to the reading position, n bytes at least; false when they would run
// past the directory's end or cannot be read.
bool move_window(Archive &a, std::size_t n) {
  const std::uint64_t end = a.directory_offset + a.directory_size;
  if (n > end - a.next)
    return false;
  const std::size_t length =
      std::size_t(std::min<std::uint64_t>(std::max(window_bytes, n), end - a.next));
  if (length > a.capacity) {
    a.buf.reset(new char[length]);
    a.capacity = length;
  }
  a.window_offset = a.next;
  a.window_size = 0;
  if (!read_exact(a.fd, a.next, a.buf.get(), length))
    return false;
  a.window_size = length;
  return true;
}

// True when the n bytes at the reading position lie in the window, moving it when not.
inline bool ensure(Archive &a, std::size_t n) {
  if (a.next >= a.window_offset && a.next - a.window_offset <= a.window_size &&
      n <= a.window_size - (a.next - a.window_offset))
    return true;
  return move_window(a, n);
}

const char *at_offset(const Archive &a, std::uint64_t offset) {
  return a.buf.get() + (offset - a.window_offset);
}

// The ZIP64 extended information of a central record: the values its fixed part marks
// with all ones, in their fixed order. False when the field is missing or too short.
bool apply_zip64_extra(Entry &e, bool big_size, bool big_packed, bool big_offset, bool big_disk) {
  std::string_view x = e.extra;
  // The extra data is a chain of fields, each a 2-byte id, a 2-byte length and that many bytes.
  // Other ids are skipped; fewer than 4 bytes left over end the walk.
  while (x.size() >= 4) {
    const std::uint16_t id = std::uint16_t(le(x.data(), 2));
    const std::size_t length = le(x.data() + 2, 2);
    if (length > x.size() - 4)
      return false;
    if (id == zip64_extra_id) {
      const char *p = x.data() + 4;
      std::size_t left = length;
      // Takes the next value from the field and fails when too little of it is left.
      auto take = [&](std::uint64_t &v, int bytes) {
        if (left < std::size_t(bytes))
          return false;
        v = le(p, bytes);
        p += bytes;
        left -= std::size_t(bytes);
        return true;
      };
      std::uint64_t disk = 0;
      // The field holds only the marked values, so the order of these tests matters. With size and
      // offset marked but not the packed size, the first 8 bytes are the size and the next 8 the
      // offset. A disk number other than 0 is refused.
      return (!big_size || take(e.size, 8)) && (!big_packed || take(e.compressed_size, 8)) &&
             (!big_offset || take(e.local_offset, 8)) && (!big_disk || take(disk, 4)) && disk == 0;
    }
    x.remove_prefix(4 + length);
  }
  return false;
}

} // namespace

Opened open(const std::string &host, Archive &a) {
  close(a);
  a.fd = host_file::open(host, 0);
  if (a.fd < 0)
    return Opened::unreadable;
  const std::int64_t size = host_file::seek(a.fd, 0, 2);
  if (size < 0)
    return Opened::unreadable;
  a.file_size = std::uint64_t(size);
  std::uint64_t end_at = 0;
  char rec[eocd::fixed];
  if (!find_end_record(a, end_at, rec))
    return Opened::not_zip;
  a.count = le(rec + eocd::entries, 2);
  a.directory_size = le(rec + eocd::size, 4);
  a.directory_offset = le(rec + eocd::offset, 4);
  if (le(rec + eocd::disk, 2) != 0 || le(rec + eocd::directory_disk, 2) != 0 ||
      le(rec + eocd::entries_here, 2) != a.count)
    return Opened::damaged;
  bool damaged = false;
  const bool marked =
      a.count == 0xFFFF || a.directory_size == 0xFFFFFFFF || a.directory_offset == 0xFFFFFFFF;
  if (!(marked && read_zip64_end(a, end_at, damaged))) {
    if (a.directory_offset + a.directory_size > end_at)
      return Opened::damaged;
    a.shift = end_at - (a.directory_offset + a.directory_size);
  }
  if (damaged)
    return Opened::damaged;
  a.directory_offset += a.shift;
  rewind(a);
  return Opened::ok;
}

// Frees the directory buffer as well, so the name, extra and record views of an Entry must not be
// used afterwards.
void close(Archive &a) {
  if (a.fd >= 0)
    host_file::close(a.fd);
  a = Archive{};
}

void rewind(Archive &a) {
  a.next = a.last = a.directory_offset;
  a.seen = 0;
}

namespace {

// The fields of the central record at r, ZIP64 values applied; false when its ZIP64
// extra is missing or short, or it starts on another disk.
bool decode(const char *r, Entry &e) {
  const std::size_t name_length = le(r + central::name_length, 2),
                    extra_length = le(r + central::extra_length, 2);
  e.record = std::string_view(r, central::fixed + name_length + extra_length +
                                     le(r + central::comment_length, 2));
  e.name = std::string_view(r + central::fixed, name_length);
  e.extra = std::string_view(r + central::fixed + name_length, extra_length);
  e.made_by = std::uint16_t(le(r + central::made_by, 2));
  e.needed = std::uint16_t(le(r + central::needed, 2));
  e.flags = std::uint16_t(le(r + central::flags, 2));
  e.method = std::uint16_t(le(r + central::method, 2));
  e.dos_time = std::uint16_t(le(r + central::time, 2));
  e.dos_date = std::uint16_t(le(r + central::date, 2));
  e.crc = std::uint32_t(le(r + central::crc, 4));
  e.compressed_size = le(r + central::compressed_size, 4);
  e.size = le(r + central::size, 4);
  e.internal_attributes = std::uint16_t(le(r + central::internal, 2));
  e.external_attributes = std::uint32_t(le(r + central::external, 4));
  e.local_offset = le(r + central::local_offset, 4);
  const bool big_size = e.size == 0xFFFFFFFF, big_packed = e.compressed_size == 0xFFFFFFFF,
             big_offset = e.local_offset == 0xFFFFFFFF;
  const bool big_disk = le(r + central::disk_start, 2) == 0xFFFF;
  if ((big_size || big_packed || big_offset || big_disk) &&
      !apply_zip64_extra(e, big_size, big_packed, big_offset, big_disk))
    return false;
  return big_disk || le(r + central::disk_start, 2) == 0;
}

// True when the record at r holds values that decode must check: a size, offset or disk
// marked for ZIP64, or a disk other than the first.
bool needs_decoding_to_check(const char *r) {
  return le(r + central::compressed_size, 4) == 0xFFFFFFFF ||
         le(r + central::size, 4) == 0xFFFFFFFF || le(r + central::local_offset, 4) == 0xFFFFFFFF ||
         le(r + central::disk_start, 2) != 0;
}

} // namespace

namespace {

// One step of a scan, inlined into both of its loops.
inline Step take_next(Archive &a, std::string_view &name) {
  if (a.seen == a.count)
    return Step::end;
  if (!ensure(a, central::fixed))
    return Step::damaged;
  const char *r = at_offset(a, a.next);
  if (le(r, 4) != central::signature)
    return Step::damaged;
  const std::size_t name_length = le(r + central::name_length, 2);
  const std::size_t length = central::fixed + name_length + le(r + central::extra_length, 2) +
                             le(r + central::comment_length, 2);
  if (!ensure(a, length))
    return Step::damaged;
  r = at_offset(a, a.next);
  if (needs_decoding_to_check(r)) {
    Entry checked;
    if (!decode(r, checked))
      return Step::damaged;
  }
  name = std::string_view(r + central::fixed, name_length);
  a.last = a.next;
  a.next += length;
  ++a.seen;
  return Step::entry;
}

} // namespace

Step next_name(Archive &a, std::string_view &name) {
  return take_next(a, name);
}

std::uint32_t folded_tail(std::string_view name) {
  std::uint32_t v;
  std::memcpy(&v, name.data() + name.size() - sizeof v, sizeof v);
  return v & 0xDFDFDFDFu;
}

Step next_name(Archive &a, std::string_view &name, const NameFilter &filter) {
  Step step;
  while ((step = take_next(a, name)) == Step::entry)
    if (name.size() >= filter.min_length && (!filter.by_tail || folded_tail(name) == filter.tail))
      break;
  return step;
}

void entry_of_last(const Archive &a, Entry &e) {
  decode(at_offset(a, a.last), e);
  e.local_offset += a.shift;
}

Step next(Archive &a, Entry &e) {
  std::string_view name;
  const Step step = next_name(a, name);
  if (step == Step::entry)
    entry_of_last(a, e);
  return step;
}

// Gives 0 when the data cannot be located, which no member's data can have as its start because a
// 30-byte header comes before it.
std::uint64_t data_offset(const Archive &a, const Entry &e) {
  char head[local::fixed];
  if (e.local_offset + local::fixed > a.directory_offset ||
      !read_exact(a.fd, e.local_offset, head, sizeof head) || le(head, 4) != local::signature)
    return 0;
  // The lengths come from the local header, whose extra data may differ from the central record's.
  // A header at 100 with a 9-byte name and 28 bytes of extra data puts the data at 167.
  const std::uint64_t at = e.local_offset + local::fixed + le(head + local::name_length, 2) +
                           le(head + local::extra_length, 2);
  return at + e.compressed_size <= a.directory_offset ? at : 0;
}

// Leaves the walk's state alone, and ensure() seeks for itself, so member data may be read between
// calls of next().
bool read_at(const Archive &a, std::uint64_t offset, void *to, std::size_t count) {
  return read_exact(a.fd, offset, to, count);
}

// Takes the fields as local time. Date 0x5821 is year 44 after 1980, month 1, day 1, so 1 January
// 2024; time 0x6C3D is 13:33:58, seconds being stored in steps of two. An all-zero date has month
// and day 0, which mktime carries back to 30 November 1979.
std::int64_t unix_time(std::uint16_t dos_date, std::uint16_t dos_time) {
  std::tm t{};
  // A negative value lets mktime work out whether daylight saving time applied on that date.
  t.tm_isdst = -1;
  t.tm_year = ((dos_date >> 9) & 127) + 80;
  t.tm_mon = ((dos_date >> 5) & 15) - 1;
  t.tm_mday = dos_date & 31;
  t.tm_hour = (dos_time >> 11) & 31;
  t.tm_min = (dos_time >> 5) & 63;
  t.tm_sec = (dos_time << 1) & 62;
  return std::int64_t(std::mktime(&t));
}

} // namespace zip_directory
