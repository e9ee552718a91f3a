// Writing a ZIP archive front to back: members copied as they are from another archive
// or deflated from bytes, then the central directory and its end records (ZIP64 when
// the count needs it).
#include "shell/zip_writer.h"

#include "platform/dos/host_file.h"

#include <algorithm>
#include <zlib.h>

namespace zip_writer {

namespace {

using zip_directory::le;
using zip_directory::put_le;

constexpr std::uint32_t local_signature = 0x04034b50, central_signature = 0x02014b50,
                        end_signature = 0x06054b50, end64_signature = 0x06064b50,
                        locator_signature = 0x07064b50;
constexpr std::size_t local_fixed = 30;
constexpr std::uint16_t flag_descriptor = 8; // sizes after the data: never written here
constexpr std::uint16_t zip64_extra_id = 0x0001;
constexpr std::uint16_t made_by_dos = 20, needs_deflate = 20, needs_zip64 = 45;
constexpr std::uint32_t archive_attribute = 0x20;
constexpr int normal_level = 6; // what the archivers of the day used unless told
constexpr std::uint64_t limit32 = 0xFFFFFFFF;
constexpr std::size_t flush_at = 1 << 16;

// The fields a local header and a central record share.
struct Fields {
  std::uint16_t needed, flags, method, dos_time, dos_date;
  std::uint32_t crc;
  std::uint64_t compressed_size, size;
};

void put_shared(std::string &out, const Fields &f) {
  put_le(out, f.needed, 2);
  put_le(out, f.flags, 2);
  put_le(out, f.method, 2);
  put_le(out, f.dos_time, 2);
  put_le(out, f.dos_date, 2);
  put_le(out, f.crc, 4);
  put_le(out, f.compressed_size, 4);
  put_le(out, f.size, 4);
}

bool flush(Writer &w) {
  std::size_t done = 0;
  while (done < w.pending.size()) {
    long n = host_file::write(w.fd, w.pending.data() + done, w.pending.size() - done);
    if (n <= 0)
      return false;
    done += std::size_t(n);
  }
  w.pending.clear();
  return true;
}

bool emit(Writer &w, std::string_view bytes) {
  w.pending += bytes;
  w.offset += bytes.size();
  return w.pending.size() < flush_at || flush(w);
}

// An extra field without its ZIP64 block (the sizes it held are written whole).
std::string without_zip64(std::string_view x) {
  std::string out;
  while (x.size() >= 4) {
    const std::size_t length = le(x.data() + 2, 2);
    if (length > x.size() - 4)
      break;
    if (le(x.data(), 2) != zip64_extra_id)
      out += x.substr(0, 4 + length);
    x.remove_prefix(4 + length);
  }
  return out;
}

// The local header and the central record of a member whose data follows at once.
Result start_member(Writer &w, const Fields &f, std::string_view name, std::string_view local_extra,
                    std::string_view central_extra, std::string_view comment, std::uint16_t made_by,
                    std::uint16_t internal, std::uint32_t external) {
  if (f.compressed_size >= limit32 || f.size >= limit32 || w.offset >= limit32 ||
      name.size() > 0xFFFF || local_extra.size() > 0xFFFF || central_extra.size() > 0xFFFF ||
      comment.size() > 0xFFFF)
    return Result::too_large;
  std::string head;
  put_le(head, local_signature, 4);
  put_shared(head, f);
  put_le(head, name.size(), 2);
  put_le(head, local_extra.size(), 2);
  std::string &c = w.directory;
  put_le(c, central_signature, 4);
  put_le(c, made_by, 2);
  put_shared(c, f);
  put_le(c, name.size(), 2);
  put_le(c, central_extra.size(), 2);
  put_le(c, comment.size(), 2);
  put_le(c, 0, 2); // the disk it starts on
  put_le(c, internal, 2);
  put_le(c, external, 4);
  put_le(c, w.offset, 4);
  c += name;
  c += central_extra;
  c += comment;
  ++w.count;
  return emit(w, head) && emit(w, name) && emit(w, local_extra) ? Result::ok : Result::write_failed;
}

} // namespace

Result copy_member(Writer &w, const zip_directory::Archive &from, const zip_directory::Entry &e,
                   std::string_view name, std::string_view central_extra,
                   std::string_view comment) {
  char head[local_fixed];
  if (!zip_directory::read_at(from, e.local_offset, head, sizeof head) ||
      le(head, 4) != local_signature)
    return Result::read_failed;
  const std::size_t old_name = le(head + 26, 2), old_extra = le(head + 28, 2);
  std::string local_extra(old_extra, '\0');
  if (!zip_directory::read_at(from, e.local_offset + local_fixed + old_name, local_extra.data(),
                              old_extra))
    return Result::read_failed;
  const Fields f{e.needed,          std::uint16_t(e.flags & ~flag_descriptor),
                 e.method,          e.dos_time,
                 e.dos_date,        e.crc,
                 e.compressed_size, e.size};
  if (Result r = start_member(w, f, name, without_zip64(local_extra), without_zip64(central_extra),
                              comment, e.made_by, e.internal_attributes, e.external_attributes);
      r != Result::ok)
    return r;
  std::uint64_t at = e.local_offset + local_fixed + old_name + old_extra, left = e.compressed_size;
  char buffer[1 << 15];
  while (left > 0) {
    const std::size_t n = std::size_t(std::min<std::uint64_t>(left, sizeof buffer));
    if (!zip_directory::read_at(from, at, buffer, n))
      return Result::read_failed;
    if (!emit(w, std::string_view(buffer, n)))
      return Result::write_failed;
    at += n;
    left -= n;
  }
  return Result::ok;
}

Result add_member(Writer &w, std::string_view name, std::string_view data, std::int64_t mtime) {
  if (data.size() >= limit32)
    return Result::too_large;
  z_stream z{};
  if (deflateInit2(&z, normal_level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return Result::write_failed;
  const std::size_t bound = deflateBound(&z, uLong(data.size()));
  if (bound > w.packed_capacity) {
    w.packed.reset(new char[bound]);
    w.packed_capacity = bound;
  }
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef *>(w.packed.get());
  z.avail_out = uInt(bound);
  const int zr = deflate(&z, Z_FINISH);
  const std::size_t packed = bound - z.avail_out;
  deflateEnd(&z);
  if (zr != Z_STREAM_END)
    return Result::write_failed;
  Fields f{needs_deflate, 0, 8, 0, 0, 0, packed, data.size()};
  zip_directory::dos_time_of(mtime, f.dos_date, f.dos_time);
  f.crc = std::uint32_t(
      crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(data.data()), uInt(data.size())));
  if (Result r = start_member(w, f, name, {}, {}, {}, made_by_dos, 0, archive_attribute);
      r != Result::ok)
    return r;
  return emit(w, std::string_view(w.packed.get(), packed)) ? Result::ok : Result::write_failed;
}

Result finish(Writer &w) {
  const std::uint64_t directory_offset = w.offset;
  if (!emit(w, w.directory))
    return Result::write_failed;
  const std::uint64_t directory_size = w.directory.size(), end64_offset = w.offset;
  const bool zip64 = w.count >= 0xFFFF || directory_offset >= limit32 || directory_size >= limit32;
  std::string end;
  if (zip64) {
    put_le(end, end64_signature, 4);
    put_le(end, 44, 8); // the record's size after this field
    put_le(end, needs_zip64, 2);
    put_le(end, needs_zip64, 2);
    put_le(end, 0, 4); // this disk
    put_le(end, 0, 4); // the directory's disk
    put_le(end, w.count, 8);
    put_le(end, w.count, 8);
    put_le(end, directory_size, 8);
    put_le(end, directory_offset, 8);
    put_le(end, locator_signature, 4);
    put_le(end, 0, 4);
    put_le(end, end64_offset, 8);
    put_le(end, 1, 4); // disks
  }
  put_le(end, end_signature, 4);
  put_le(end, 0, 4); // this disk, the directory's disk
  for (int i = 0; i < 2; ++i)
    put_le(end, std::min<std::uint64_t>(w.count, 0xFFFF), 2);
  put_le(end, std::min(directory_size, limit32), 4);
  put_le(end, std::min(directory_offset, limit32), 4);
  put_le(end, 0, 2); // no comment
  return emit(w, end) && flush(w) ? Result::ok : Result::write_failed;
}

} // namespace zip_writer
