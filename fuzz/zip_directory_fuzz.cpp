// Fuzz target: the ZIP end records and the central directory walk on an archive of any
// bytes: every entry's views lie inside its record, a data offset lies inside the file,
// and a second walk after rewind, by names first, finds the same entries.
#include "fuzz/fuzz_support.h"
#include "shell/zip_directory.h"

#include <vector>

namespace {

// What one walk saw: per entry, its name and where its data starts.
// by_name: each step by next_name, then entry_of_last, as PKUNZIP scans.
std::vector<std::pair<std::string, std::uint64_t>> walk(zip_directory::Archive &a, bool by_name) {
  std::vector<std::pair<std::string, std::uint64_t>> seen;
  zip_directory::Entry e;
  std::string_view name;
  while (by_name ? zip_directory::next_name(a, name) == zip_directory::Step::entry
                 : zip_directory::next(a, e) == zip_directory::Step::entry) {
    if (by_name) {
      zip_directory::entry_of_last(a, e);
      fuzz_support::check(name.data() == e.name.data() && name.size() == e.name.size(),
                          "next_name gives the entry's name");
    }
    const char *first = e.record.data(), *last = first + e.record.size();
    const auto inside = [&](std::string_view v) {
      return v.empty() || (v.data() >= first && v.data() + v.size() <= last);
    };
    fuzz_support::check(inside(e.name) && inside(e.extra), "name and extra lie in the record");
    const std::uint64_t data = zip_directory::data_offset(a, e);
    fuzz_support::check(data <= a.file_size, "a member's data starts inside the file");
    char head[4];
    if (data != 0)
      zip_directory::read_at(a, data, head, sizeof head);
    seen.emplace_back(std::string(e.name), data);
  }
  return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string host = fuzz_support::put("IN.ZIP", fuzz_support::text(data, size));
  zip_directory::Archive a;
  if (zip_directory::open(host, a) == zip_directory::Opened::ok) {
    const auto first = walk(a, false);
    zip_directory::rewind(a);
    fuzz_support::check(walk(a, true) == first, "a second walk finds the same entries");
  }
  zip_directory::close(a);
  return 0;
}
