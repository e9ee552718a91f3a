// Fuzz target: the ZIP end record and central directory scan on any bytes, looking for
// one member as the door does (A.0, any case) or for every member, and the one-member
// directory built from what it found.
#include "fuzz/fuzz_support.h"
#include "shell/names.h"
#include "shell/zip_directory.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0)
    return 0;
  std::FILE *f = fmemopen(const_cast<std::uint8_t *>(data), size, "rb");
  if (!f)
    return 0;
  const auto wanted = [](std::string_view name) { return names::same_ignoring_case(name, "A.0"); };
  const auto any = [](std::string_view) { return true; };
  for (int pass = 0; pass < 2; ++pass) {
    zip_directory::Member m;
    zip_directory::Found found =
        pass == 0 ? zip_directory::find_one(f, wanted, m) : zip_directory::find_one(f, any, m);
    if (found != zip_directory::Found::one)
      continue;
    std::uint64_t header = zip_directory::local_header_size(f, m.local_offset);
    std::string dir = zip_directory::one_member_directory(m, header + m.compressed_size);
    fuzz_support::check(dir.size() >= m.central_record.size(), "the directory holds the record");
  }
  std::fclose(f);
  return 0;
}
