// What a plain archive can hold is checked before the shared writer is asked: fewer than
// 65535 members, and a central directory that ends within 4 GB.
#include "tools/zip_pack.h"

namespace zip_pack {

namespace {

constexpr std::uint64_t limit32 = 0xFFFFFFFF;
constexpr std::uint64_t plain_count_limit = 0xFFFF; // a plain end record's count

} // namespace

void restart(Packer &p) {
  zip_write::restart(p);
}

Result add(Packer &p, std::string_view name, std::string_view data, std::time_t mtime,
           bool compress) {
  if (p.count >= plain_count_limit)
    return Result::too_large;
  return zip_write::add_member(p, name, data, std::int64_t(mtime), compress);
}

Result finish(Packer &p) {
  if (p.offset >= limit32 || p.directory.size() >= limit32 - p.offset)
    return Result::too_large;
  return zip_write::finish(p);
}

void release(Packer &p) {
  zip_write::release(p);
}

} // namespace zip_pack
