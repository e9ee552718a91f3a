// The ZIP end record and central directory read directly: finding one member of a large
// archive without building a table of all of them, and a one-member directory for it.
#include "shell/zip_directory.h"

#include <algorithm>

namespace zip_directory {

namespace {

// The byte layout of the records used here (all little-endian).
namespace eocd {
constexpr std::uint32_t signature = 0x06054b50;
constexpr std::size_t disk = 4, directory_disk = 6, entries_here = 8, entries = 10, size = 12,
                      offset = 16, comment_length = 20, fixed = 22;
} // namespace eocd
namespace central {
constexpr std::uint32_t signature = 0x02014b50;
constexpr std::size_t compressed_size = 20, size = 24, name_length = 28, extra_length = 30,
                      comment_length = 32, disk_start = 34, local_offset = 42, fixed = 46;
} // namespace central
namespace local {
constexpr std::uint32_t signature = 0x04034b50;
constexpr std::size_t name_length = 26, extra_length = 28, fixed = 30;
} // namespace local

std::uint32_t le(const std::string &s, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i)
    v = v << 8 | std::uint8_t(s[at + std::size_t(i)]);
  return v;
}

void put_le(std::string &s, std::size_t at, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    s[at + std::size_t(i)] = char(v >> (8 * i) & 0xFF);
}

bool read_at(std::FILE *f, std::uint64_t offset, std::size_t count, std::string &out) {
  out.resize(count);
  if (::fseeko(f, off_t(offset), SEEK_SET) != 0)
    return false;
  return std::fread(out.data(), 1, count, f) == count;
}

// Where the end record starts in the file, or false when there is none.
bool find_end_record(std::FILE *f, std::uint64_t file_size, std::uint64_t &at, std::string &rec) {
  // Most archives have no comment: the record is then the last 22 bytes.
  if (file_size >= eocd::fixed && read_at(f, file_size - eocd::fixed, eocd::fixed, rec) &&
      le(rec, 0, 4) == eocd::signature && le(rec, eocd::comment_length, 2) == 0) {
    at = file_size - eocd::fixed;
    return true;
  }
  std::uint64_t tail_size = std::min<std::uint64_t>(file_size, eocd::fixed + 0xFFFF);
  std::string tail;
  if (tail_size < eocd::fixed || !read_at(f, file_size - tail_size, tail_size, tail))
    return false;
  for (std::size_t i = tail.size() - eocd::fixed + 1; i-- > 0;) {
    if (le(tail, i, 4) != eocd::signature)
      continue;
    if (i + eocd::fixed + le(tail, i + eocd::comment_length, 2) > tail.size())
      continue;
    at = file_size - tail_size + i;
    rec = tail.substr(i, eocd::fixed);
    return true;
  }
  return false;
}

// Reads the central directory piece by piece, so that a large one costs no more memory
// than a small one.
struct DirectoryReader {
  std::FILE *file;
  std::uint64_t next, end; // file offsets still to read
  std::string buf;
  std::size_t pos = 0;

  // True when n bytes from pos are in buf.
  bool ensure(std::size_t n) {
    if (buf.size() - pos >= n)
      return true;
    buf.erase(0, pos);
    pos = 0;
    std::uint64_t want = std::min<std::uint64_t>(end - next, std::max<std::size_t>(n, 1 << 16));
    if (buf.size() + want < n)
      return false;
    std::size_t old = buf.size();
    buf.resize(old + want);
    if (::fseeko(file, off_t(next), SEEK_SET) != 0 ||
        std::fread(buf.data() + old, 1, want, file) != want)
      return false;
    next += want;
    return true;
  }
};

} // namespace

Found find_one(std::FILE *f, const std::function<bool(std::string_view)> &wanted, Member &m) {
  if (::fseeko(f, 0, SEEK_END) != 0)
    return Found::unsure;
  off_t end = ::ftello(f);
  if (end < 0)
    return Found::unsure;
  std::uint64_t end_at;
  std::string rec;
  if (!find_end_record(f, std::uint64_t(end), end_at, rec))
    return Found::unsure;
  std::uint32_t count = le(rec, eocd::entries, 2), dir_size = le(rec, eocd::size, 4),
                dir_offset = le(rec, eocd::offset, 4);
  if (le(rec, eocd::disk, 2) != 0 || le(rec, eocd::directory_disk, 2) != 0 ||
      le(rec, eocd::entries_here, 2) != count || count == 0xFFFF || dir_size == 0xFFFFFFFF ||
      dir_offset == 0xFFFFFFFF || std::uint64_t(dir_offset) + dir_size > end_at)
    return Found::unsure;
  // Bytes before the archive (a self-extractor's stub) shift every offset alike.
  std::uint64_t shift = end_at - (std::uint64_t(dir_offset) + dir_size);
  DirectoryReader dir{f, dir_offset + shift, dir_offset + shift + dir_size, {}};
  bool found = false;
  for (std::uint32_t k = 0; k < count; ++k) {
    if (!dir.ensure(central::fixed) || le(dir.buf, dir.pos, 4) != central::signature)
      return Found::unsure;
    std::size_t name_length = le(dir.buf, dir.pos + central::name_length, 2);
    std::size_t record = central::fixed + name_length +
                         le(dir.buf, dir.pos + central::extra_length, 2) +
                         le(dir.buf, dir.pos + central::comment_length, 2);
    if (!dir.ensure(record))
      return Found::unsure;
    std::string_view name(dir.buf.data() + dir.pos + central::fixed, name_length);
    if (wanted(name)) {
      if (found)
        return Found::unsure;
      found = true;
      m.name = std::string(name);
      m.central_record = dir.buf.substr(dir.pos, record);
    }
    dir.pos += record;
  }
  if (!found)
    return Found::none;
  std::uint32_t csize = le(m.central_record, central::compressed_size, 4),
                size = le(m.central_record, central::size, 4),
                offset = le(m.central_record, central::local_offset, 4);
  if (csize == 0xFFFFFFFF || size == 0xFFFFFFFF || offset == 0xFFFFFFFF ||
      le(m.central_record, central::disk_start, 2) != 0)
    return Found::unsure;
  m.compressed_size = csize;
  m.local_offset = offset + shift;
  return Found::one;
}

std::uint64_t local_header_size(std::FILE *f, std::uint64_t offset) {
  std::string head;
  if (!read_at(f, offset, local::fixed, head) || le(head, 0, 4) != local::signature)
    return 0;
  return local::fixed + le(head, local::name_length, 2) + le(head, local::extra_length, 2);
}

std::string one_member_directory(const Member &m, std::uint64_t directory_offset) {
  std::string out = m.central_record;
  put_le(out, central::local_offset, 0, 4);
  put_le(out, central::disk_start, 0, 2);
  std::string end(eocd::fixed, '\0');
  put_le(end, 0, eocd::signature, 4);
  put_le(end, eocd::entries_here, 1, 2);
  put_le(end, eocd::entries, 1, 2);
  put_le(end, eocd::size, std::uint32_t(out.size()), 4);
  put_le(end, eocd::offset, std::uint32_t(directory_offset), 4);
  return out + end;
}

} // namespace zip_directory
