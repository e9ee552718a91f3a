// A copied member's data goes over byte for byte, never recompressed; its local header is
// written anew without the data descriptor flag or a ZIP64 block, its sizes known and whole.
#include "shell/zip_writer.h"

#include <algorithm>
#include <string>

namespace zip_writer {

namespace {

using zip_directory::le;

constexpr std::uint32_t local_signature = 0x04034b50;
constexpr std::size_t local_fixed = 30;
constexpr std::uint16_t flag_descriptor = 8; // sizes after the data: never written here
constexpr std::uint16_t zip64_extra_id = 0x0001;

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
  const zip_write::Fields f{e.needed,          std::uint16_t(e.flags & ~flag_descriptor),
                            e.method,          e.dos_time,
                            e.dos_date,        e.crc,
                            e.compressed_size, e.size};
  if (Result r = zip_write::start_member(w, f, name, without_zip64(local_extra),
                                         without_zip64(central_extra), comment, e.made_by,
                                         e.internal_attributes, e.external_attributes);
      r != Result::ok)
    return r;
  std::uint64_t at = e.local_offset + local_fixed + old_name + old_extra, left = e.compressed_size;
  char buffer[1 << 15];
  while (left > 0) {
    const std::size_t n = std::size_t(std::min<std::uint64_t>(left, sizeof buffer));
    if (!zip_directory::read_at(from, at, buffer, n))
      return Result::read_failed;
    if (!zip_write::emit(w, std::string_view(buffer, n)))
      return Result::write_failed;
    at += n;
    left -= n;
  }
  return Result::ok;
}

} // namespace zip_writer
