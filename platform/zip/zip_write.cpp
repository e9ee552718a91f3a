// Members go out in order, written in 64 KB pieces (or kept in memory without a file), while
// their central records wait for the end; a field too large for a plain record is refused
// before anything of its member is written, and ZIP64 end records come only when needed.
#include "platform/zip/zip_write.h"

#include "platform/dos/host_file.h"
#include "platform/zip/zip_fields.h"

#include <algorithm>

namespace zip_write {

using zip_fields::dos_time_of;
using zip_fields::put_le;

namespace {

// put_le sends the lowest byte first, so 0x04034b50 lands in the file as 50 4B 03 04, the "PK"
// that opens a local header.
constexpr std::uint32_t local_signature = 0x04034b50, central_signature = 0x02014b50,
                        end_signature = 0x06054b50, end64_signature = 0x06064b50,
                        locator_signature = 0x07064b50;
constexpr std::uint16_t method_stored = 0, method_deflated = 8;
constexpr std::uint16_t made_by_dos = 20, needs_store = 10, needs_deflate = 20, needs_zip64 = 45;
constexpr std::uint32_t archive_attribute = 0x20;
constexpr int normal_level = 6; // what the archivers of the day used unless told
// A 32-bit field of all ones is ZIP64's mark for "look in the ZIP64 record", so a size equal to
// this limit already counts as too large.
constexpr std::uint64_t limit32 = 0xFFFFFFFF;
constexpr std::size_t flush_at = 1 << 16;

// The 22 bytes that stand in the same order in both kinds of header. The sizes are 64-bit in
// Fields but go out as four bytes, so start_member checks them first.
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

// Writes out all that has gathered. With fd -1 there is nothing to do, and bytes goes on holding
// the whole archive.
bool flush(Writer &w) {
  if (w.fd < 0)
    return true;
  std::size_t done = 0;
  while (done < w.bytes.size()) {
    long n = host_file::write(w.fd, w.bytes.data() + done, w.bytes.size() - done);
    // A short write only moves done forward; a count of 0 is taken as failure, or the loop could
    // turn forever.
    if (n <= 0)
      return false;
    done += std::size_t(n);
  }
  // w.offset stays: it counts the archive's bytes whether flushed or not.
  w.bytes.clear();
  return true;
}

// Deflates data into w.packed; its length, or -1 when zlib fails.
long deflate_into(Writer &w, std::string_view data) {
  if (!w.z_ready) {
    // Negative window bits make zlib write raw deflate data, without its own header and checksum,
    // which is the form a ZIP member holds.
    if (deflateInit2(&w.z, normal_level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      return -1;
    w.z_ready = true;
  } else if (deflateReset(&w.z) != Z_OK) {
    return -1;
  }
  // The worst case for this length, so that one deflate call with Z_FINISH can reach Z_STREAM_END.
  const std::size_t bound = deflateBound(&w.z, uLong(data.size()));
  if (bound > w.packed_capacity) {
    w.packed.reset(new char[bound]);
    w.packed_capacity = bound;
  }
  w.z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
  w.z.avail_in = uInt(data.size());
  w.z.next_out = reinterpret_cast<Bytef *>(w.packed.get());
  // Set to bound even when the buffer is larger, because the length returned below is counted from
  // bound: 1000 with 400 left over gives 600.
  w.z.avail_out = uInt(bound);
  if (deflate(&w.z, Z_FINISH) != Z_STREAM_END)
    return -1;
  return long(bound - w.z.avail_out);
}

} // namespace

// The offset moves on before any flush. Bytes gather up to 65,535; the one that makes 65,536 sends
// them all out.
bool emit(Writer &w, std::string_view bytes) {
  w.bytes += bytes;
  w.offset += bytes.size();
  return w.fd < 0 || w.bytes.size() < flush_at || flush(w);
}

Result start_member(Writer &w, const Fields &f, std::string_view name, std::string_view local_extra,
                    std::string_view central_extra, std::string_view comment, std::uint16_t made_by,
                    std::uint16_t internal, std::uint32_t external) {
  // Tested before w is touched, so a refused member leaves the archive as it was. The offset
  // counts too, since the central record has four bytes for it; a name of 65,535 bytes still fits
  // its two-byte length.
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
  // Still the start of this member's local header: the emits below move w.offset, so the central
  // record has to be built before them.
  put_le(c, w.offset, 4);
  c += name;
  c += central_extra;
  c += comment;
  ++w.count;
  return emit(w, head) && emit(w, name) && emit(w, local_extra) ? Result::ok : Result::write_failed;
}

Result add_member(Writer &w, std::string_view name, std::string_view data, std::int64_t mtime,
                  bool compress) {
  // Also keeps the length within the 32-bit counts that zlib is given here and in deflate_into.
  if (data.size() >= limit32)
    return Result::too_large;
  std::string_view stored = data;
  if (compress) {
    const long packed = deflate_into(w, data);
    if (packed < 0)
      return Result::write_failed;
    // A view into w.packed, good only until the next deflate_into.
    stored = std::string_view(w.packed.get(), std::size_t(packed));
  }
  // Flags of 0 promise the CRC and sizes in the local header itself, so the data must be deflated
  // before the header goes out. The time, date and CRC are filled in below.
  Fields f{compress ? needs_deflate : needs_store,
           0,
           compress ? method_deflated : method_stored,
           0,
           0,
           0,
           stored.size(),
           data.size()};
  dos_time_of(mtime, f.dos_date, f.dos_time);
  // Taken over the original data, not the deflated bytes.
  f.crc = std::uint32_t(
      crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(data.data()), uInt(data.size())));
  if (Result r = start_member(w, f, name, {}, {}, {}, made_by_dos, 0, archive_attribute);
      r != Result::ok)
    return r;
  return emit(w, stored) ? Result::ok : Result::write_failed;
}

Result finish(Writer &w) {
  // Read before the directory is emitted, as that moves w.offset to the directory's end.
  const std::uint64_t directory_offset = w.offset;
  if (!emit(w, w.directory))
    return Result::write_failed;
  const std::uint64_t directory_size = w.directory.size(), end64_offset = w.offset;
  // The limits themselves are marks, so 65,534 members keep the plain record and 65,535 bring in
  // ZIP64.
  const bool zip64 = w.count >= 0xFFFF || directory_offset >= limit32 || directory_size >= limit32;
  std::string end;
  if (zip64) {
    put_le(end, end64_signature, 4);
    // Two versions of 2 bytes, two disks of 4 and four numbers of 8: 4 + 8 + 32 = 44.
    put_le(end, 44, 8); // the record's size after this field
    put_le(end, needs_zip64, 2);
    put_le(end, needs_zip64, 2);
    put_le(end, 0, 4); // this disk
    put_le(end, 0, 4); // the directory's disk
    put_le(end, w.count, 8);
    put_le(end, w.count, 8);
    put_le(end, directory_size, 8);
    put_le(end, directory_offset, 8);
    // The locator has a fixed size and stands right before the plain end record, so a reader that
    // finds the latter can step back to it.
    put_le(end, locator_signature, 4);
    put_le(end, 0, 4);
    put_le(end, end64_offset, 8);
    put_le(end, 1, 4); // disks
  }
  put_le(end, end_signature, 4);
  put_le(end, 0, 4); // this disk, the directory's disk
  // The count on this disk, then the whole count. Values too large are clipped to all ones: 70,000
  // members are written as 65,535 here and in full above.
  for (int i = 0; i < 2; ++i)
    put_le(end, std::min<std::uint64_t>(w.count, 0xFFFF), 2);
  put_le(end, std::min(directory_size, limit32), 4);
  put_le(end, std::min(directory_offset, limit32), 4);
  put_le(end, 0, 2); // no comment
  return emit(w, end) && flush(w) ? Result::ok : Result::write_failed;
}

// fd is left as it is, and so are packed and deflate's state, which the next member uses again.
void restart(Writer &w) {
  w.bytes.clear();
  w.directory.clear();
  w.offset = 0;
  w.count = 0;
}

// A second call does nothing, and a later deflate_into sets the state up afresh.
void release(Writer &w) {
  if (w.z_ready)
    deflateEnd(&w.z);
  w.z_ready = false;
}

} // namespace zip_write
