// Packing a ZIP archive in memory with zlib: members deflated at the normal level or
// stored, then the central directory and end record; buffers kept from one to the next.
#include "tools/zip_pack.h"

namespace zip_pack {

namespace {

constexpr int normal_level = 6; // what the archivers of the day used unless told
constexpr std::uint16_t method_stored = 0, method_deflated = 8;
constexpr std::uint16_t needs_store = 10, needs_deflate = 20, made_by_dos = 20;
constexpr std::uint32_t archive_attribute = 0x20;
constexpr std::uint64_t limit32 = 0xFFFFFFFF;

void put(std::string &s, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    s += char(v >> (8 * i) & 0xFF);
}

void dos_time(std::time_t t, std::uint16_t &date, std::uint16_t &time) {
  std::tm tm{};
  if (!localtime_r(&t, &tm) || tm.tm_year < 80 || tm.tm_year > 207) {
    date = 0x21; // 1980-01-01
    time = 0;
    return;
  }
  date = std::uint16_t((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
  time = std::uint16_t(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
}

// Deflates data onto the end of out; false when zlib fails.
bool deflate_onto(Packer &p, std::string &out, std::string_view data) {
  if (!p.z_ready) {
    if (deflateInit2(&p.z, normal_level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      return false;
    p.z_ready = true;
  } else if (deflateReset(&p.z) != Z_OK) {
    return false;
  }
  const std::size_t start = out.size();
  out.resize(start + deflateBound(&p.z, uLong(data.size())));
  p.z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
  p.z.avail_in = uInt(data.size());
  p.z.next_out = reinterpret_cast<Bytef *>(out.data() + start);
  p.z.avail_out = uInt(out.size() - start);
  const int zr = deflate(&p.z, Z_FINISH);
  out.resize(out.size() - p.z.avail_out);
  return zr == Z_STREAM_END;
}

} // namespace

void restart(Packer &p) {
  p.bytes.clear();
  p.directory.clear();
  p.count = 0;
}

bool add(Packer &p, std::string_view name, std::string_view data, std::time_t mtime,
         bool compress) {
  const std::uint64_t offset = p.bytes.size();
  if (offset >= limit32 || data.size() >= limit32 || name.size() > 0xFFFF || p.count >= 0xFFFF)
    return false;
  std::uint16_t date, time;
  dos_time(mtime, date, time);
  const std::uint32_t crc = std::uint32_t(
      crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(data.data()), uInt(data.size())));
  // The local header, its sizes filled in once the data is packed.
  const std::size_t head = p.bytes.size();
  put(p.bytes, 0x04034b50, 4);
  put(p.bytes, compress ? needs_deflate : needs_store, 2);
  put(p.bytes, 0, 2); // flags
  put(p.bytes, compress ? method_deflated : method_stored, 2);
  put(p.bytes, time, 2);
  put(p.bytes, date, 2);
  put(p.bytes, crc, 4);
  put(p.bytes, 0, 8); // the sizes, below
  put(p.bytes, name.size(), 2);
  put(p.bytes, 0, 2); // no extra field
  p.bytes += name;
  const std::size_t start = p.bytes.size();
  if (compress) {
    if (!deflate_onto(p, p.bytes, data))
      return false;
  } else {
    p.bytes += data;
  }
  const std::uint64_t packed = p.bytes.size() - start;
  if (packed >= limit32)
    return false;
  std::string sizes;
  put(sizes, packed, 4);
  put(sizes, data.size(), 4);
  p.bytes.replace(head + 18, 8, sizes);

  std::string &c = p.directory;
  put(c, 0x02014b50, 4);
  put(c, made_by_dos, 2);
  c.append(p.bytes, head + 4, 22); // version needed to the sizes, as in the local header
  put(c, name.size(), 2);
  put(c, 0, 2); // extra field
  put(c, 0, 2); // comment
  put(c, 0, 2); // disk
  put(c, 0, 2); // internal attributes
  put(c, archive_attribute, 4);
  put(c, offset, 4);
  c += name;
  ++p.count;
  return true;
}

bool finish(Packer &p) {
  const std::uint64_t at = p.bytes.size();
  if (at >= limit32 || p.directory.size() >= limit32 - at)
    return false;
  p.bytes += p.directory;
  put(p.bytes, 0x06054b50, 4);
  put(p.bytes, 0, 4); // this disk, the directory's disk
  put(p.bytes, p.count, 2);
  put(p.bytes, p.count, 2);
  put(p.bytes, p.directory.size(), 4);
  put(p.bytes, at, 4);
  put(p.bytes, 0, 2); // no comment
  return true;
}

void release(Packer &p) {
  if (p.z_ready)
    deflateEnd(&p.z);
  p.z_ready = false;
}

} // namespace zip_pack
