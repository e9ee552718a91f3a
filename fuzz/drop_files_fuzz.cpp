// Fuzz target: pcbconv's drop-file readers on a file of any bytes. The bytes are read as
// DORINFO1.DEF, DOOR32.SYS and DOOR.SYS lines (through the text-file device, as pcbconv
// reads them) and their first 453 as an EXITINFO.BBS record; whatever parses is carried
// into the three PCBoard records, which must keep their fixed sizes.
#include "convert/door32.h"
#include "convert/doorsys.h"
#include "convert/dorinfo.h"
#include "convert/drop_file.h"
#include "convert/exitinfo.h"
#include "convert/pcbconv.h"
#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace {

void records_of(const pcbconv::CallerFiles &c) {
  fuzz_support::check(pcbconv::dat_lines(c).size() == 150, "PCBOARD.DAT has 150 lines");
  pcbconv::user_record(c);
  pcbconv::sys_record(c);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool ready = [] {
    // The readers find their file by name in the current folder.
    return chdir(fuzz_support::scratch().c_str()) == 0;
  }();
  fuzz_support::check(ready, "the scratch folder");
  fuzz_support::put("DROP.TXT", fuzz_support::text(data, size));

  std::vector<std::string> lines;
  if (drop_file::read_lines("DROP.TXT", 200, lines) != 0)
    return 0;
  for (const std::string &l : lines)
    fuzz_support::check(l.size() <= 255, "a line is cut to 255 characters");

  std::uint8_t record[exitinfo::record_size] = {};
  std::memcpy(record, data, std::min(size, sizeof record));
  const exitinfo::ExitInfo e = exitinfo::decode(record);
  std::vector<std::string> first(
      lines.begin(), lines.begin() + std::ptrdiff_t(std::min(lines.size(), dorinfo::line_count)));
  records_of(pcbconv::from_dorinfo(dorinfo::parse(first), e));

  door32::Door32 d32;
  if (door32::parse(lines, d32).empty()) {
    records_of(
        door32::caller_files(d32, pc_clock::Date{1994, 7, 1}, pc_clock::TimeOfDay{13, 5, 0, 0}));
    const std::string endpoint = door32::endpoint_line(d32);
    fuzz_support::check(endpoint.find_first_of("\r\n/") == std::string::npos,
                        "the endpoint line is one line naming no path");
  }
  doorsys::DoorSys ds;
  if (doorsys::parse(lines, ds).empty())
    records_of(doorsys::caller_files(ds, pc_clock::TimeOfDay{23, 59, 59, 99}));
  return 0;
}
