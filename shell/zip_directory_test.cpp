// Tests of the central directory scan on archives built in memory: records across the
// window's edges and one larger than a window, both ways of stepping, and damaged ones.
#include "shell/zip_directory.h"

#include "platform/zip/zip_write.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr int members = 3000;
constexpr int largest = 1500; // the member whose record outgrows a window

// Names of many lengths, so that records fall across every edge of the window; the
// largest record has a long name, a 65,535-byte extra field and a 65,535-byte comment.
std::string archive_bytes() {
  zip_write::Writer w;
  for (int i = 0; i < members; ++i) {
    const std::string name =
        "D/" + std::string(std::size_t(i % 250), char('a' + i % 26)) + std::to_string(i);
    const std::string data = "member " + std::to_string(i);
    if (i != largest) {
      EXPECT_EQ(zip_write::add_member(w, name, data, 0, false), zip_write::Result::ok);
      continue;
    }
    std::string extra;
    zip_fields::put_le(extra, 0xCAFE, 2), zip_fields::put_le(extra, 0xFFFF - 4, 2);
    extra.resize(0xFFFF, 'x');
    const zip_write::Fields f{10, 0, 0, 0, 0x21, 0, data.size(), data.size()};
    zip_write::Fields with_crc = f;
    with_crc.crc =
        std::uint32_t(crc32(0, reinterpret_cast<const Bytef *>(data.data()), uInt(data.size())));
    EXPECT_EQ(zip_write::start_member(w, with_crc, std::string(4000, 'L') + name, "", extra,
                                      std::string(0xFFFF, 'c'), 0x031E, 0, 0),
              zip_write::Result::ok);
    zip_write::emit(w, data);
  }
  EXPECT_EQ(zip_write::finish(w), zip_write::Result::ok);
  std::string bytes = w.bytes;
  zip_write::release(w);
  return bytes;
}

struct Seen {
  std::string name;
  std::uint64_t size, local_offset, record_size;
  bool operator==(const Seen &) const = default;
};

// Every entry until the walk stops, and how it stopped. by_name: by next_name, every
// seventh entry decoded with entry_of_last and the others by their names alone.
std::vector<Seen> walk(zip_directory::Archive &a, bool by_name, zip_directory::Step &last) {
  std::vector<Seen> seen;
  zip_directory::Entry e;
  std::string_view name;
  while ((last = by_name ? zip_directory::next_name(a, name) : zip_directory::next(a, e)) ==
         zip_directory::Step::entry) {
    if (by_name && seen.size() % 7 != 0) {
      seen.push_back({std::string(name), 0, 0, 0});
      continue;
    }
    if (by_name) {
      zip_directory::entry_of_last(a, e);
      EXPECT_EQ(e.name, name);
    }
    seen.push_back({std::string(e.name), e.size, e.local_offset, e.record.size()});
  }
  return seen;
}

TEST(ZipDirectory, ReadsRecordsAcrossWindowsAndOneLargerThanAWindow) {
  test_support::ScratchDir dir{"zip_directory"};
  const std::string bytes = archive_bytes();
  dir.put("A.ZIP", bytes);
  zip_directory::Archive a;
  ASSERT_EQ(zip_directory::open(dir.path("A.ZIP"), a), zip_directory::Opened::ok);
  zip_directory::Step last;
  const std::vector<Seen> all = walk(a, false, last);
  EXPECT_EQ(last, zip_directory::Step::end);
  ASSERT_EQ(all.size(), std::size_t(members));
  for (int i = 0; i < members; ++i) {
    const std::string number = std::to_string(i);
    EXPECT_TRUE(all[i].name.ends_with(number)) << i;
    EXPECT_EQ(all[i].size, ("member " + number).size()) << i;
    EXPECT_EQ(bytes.compare(all[i].local_offset, 4, "PK\3\4"), 0) << i;
  }
  EXPECT_EQ(all[largest].record_size, 46u + all[largest].name.size() + 2 * 0xFFFF);
  zip_directory::Entry ninth;
  ninth.compressed_size = all[9].size; // stored
  ninth.local_offset = all[9].local_offset;
  EXPECT_EQ(zip_directory::data_offset(a, ninth), all[9].local_offset + 30 + all[9].name.size());

  zip_directory::rewind(a);
  const std::vector<Seen> by_name = walk(a, true, last);
  EXPECT_EQ(last, zip_directory::Step::end);
  ASSERT_EQ(by_name.size(), all.size());
  for (std::size_t i = 0; i < all.size(); ++i)
    EXPECT_TRUE(i % 7 == 0 ? by_name[i] == all[i] : by_name[i].name == all[i].name) << i;
  zip_directory::close(a);
}

// A directory that lies about itself stops the walk at the record that does not fit:
// never a read past the directory, never an entry made of other bytes.
TEST(ZipDirectory, DamagedDirectoriesStopTheWalk) {
  test_support::ScratchDir dir{"zip_directory"};
  const std::string good = archive_bytes();
  const std::size_t end = good.size() - 22, last_record = good.rfind("PK\1\2");
  const std::size_t a_middle_record = good.rfind("PK\1\2", last_record - 100000);
  std::size_t before_middle = 0; // records before that one
  for (std::size_t at = good.find("PK\1\2"); at < a_middle_record; at = good.find("PK\1\2", at + 4))
    ++before_middle;
  struct Case {
    const char *what;
    std::size_t at;
    std::string bytes;
    zip_directory::Opened opened;
    std::size_t entries; // walked before the walk stops
  } cases[] = {
      {"a count above the records", end + 8, std::string("\xB9\x0B\xB9\x0B", 4),
       zip_directory::Opened::ok, members},
      {"the last comment runs past the directory", last_record + 32, "\x01\x00",
       zip_directory::Opened::ok, members - 1},
      {"a name runs past the directory", last_record + 28, "\xFF\xFF", zip_directory::Opened::ok,
       members - 1},
      {"a record that is none", a_middle_record, "PK\7\7", zip_directory::Opened::ok,
       before_middle},
      {"a record on another disk", a_middle_record + 34, "\x01\x00", zip_directory::Opened::ok,
       before_middle},
      {"a ZIP64 size without its extra field", a_middle_record + 24, "\xFF\xFF\xFF\xFF",
       zip_directory::Opened::ok, before_middle},
      {"a directory larger than the file holds", end + 12, "\xFF\xFF\xFF\x0F",
       zip_directory::Opened::damaged, 0},
  };
  for (const Case &c : cases) {
    std::string bytes = good;
    bytes.replace(c.at, c.bytes.size(), c.bytes);
    dir.put("D.ZIP", bytes);
    zip_directory::Archive a;
    ASSERT_EQ(zip_directory::open(dir.path("D.ZIP"), a), c.opened) << c.what;
    if (c.opened == zip_directory::Opened::ok) {
      for (bool by_name : {false, true}) {
        zip_directory::rewind(a);
        zip_directory::Step last;
        const std::size_t walked = walk(a, by_name, last).size();
        EXPECT_EQ(last, zip_directory::Step::damaged) << c.what << " " << by_name;
        EXPECT_EQ(walked, c.entries) << c.what << " " << by_name;
      }
    }
    zip_directory::close(a);
  }
}

} // namespace
