// A counted text is cut to its field whatever its length byte says; a record shorter than
// 453 bytes is a read error, never padded out.
#include "convert/exitinfo.h"

#include "common/dos_file.h"
#include "common/io_error.h"

namespace exitinfo {

namespace {

constexpr int disk_read_error = 100;

// A length byte, then up to max characters.
std::string counted(const std::uint8_t (&r)[record_size], std::size_t at, std::size_t max) {
  // The length byte comes from the file and may be anything up to 255, so it is held to max before
  // it is used.
  std::size_t n = r[at];
  if (n > max)
    n = max;
  return std::string(reinterpret_cast<const char *>(r + at + 1), n);
}

// Low byte first: 38 01 (hex) gives 0x0138, which is 312. The byte at at + 1 must lie inside the
// record too.
std::uint16_t word(const std::uint8_t (&r)[record_size], std::size_t at) {
  return std::uint16_t(r[at] | (r[at + 1] << 8));
}

} // namespace

ExitInfo decode(const std::uint8_t (&r)[record_size]) {
  ExitInfo e;
  e.password = counted(r, 303, 15);
  e.data_phone = counted(r, 319, 12);
  e.home_phone = counted(r, 332, 12);
  e.last_time = counted(r, 345, 5);
  e.last_date = counted(r, 351, 8);
  e.calls = word(r, 375);
  e.uploads = word(r, 377);
  e.downloads = word(r, 379);
  // The kilobyte counts are signed: the word 0xFFFE becomes -2, where the call and file counts
  // above stay unsigned.
  e.kb_uploaded = std::int16_t(word(r, 381));
  e.kb_downloaded = std::int16_t(word(r, 383));
  e.kb_today = std::int16_t(word(r, 385));
  e.screen_length = r[389];
  e.event_time = counted(r, 400, 5);
  e.event_flag = r[408] != 0;
  e.logon_time = counted(r, 420, 5);
  return e;
}

ExitInfo read_first_record(std::string_view name) {
  int h = dos_file::dos_open(name, 0);
  if (h < 0)
    io_error::raise(dos_file::last_error(), name);
  std::uint8_t record[record_size] = {};
  std::size_t got = 0;
  // One read may give fewer bytes than asked, so reading goes on until the record is full or the
  // file ends.
  while (got < record_size) {
    int n = dos_file::dos_read(h, record + got, int(record_size - got));
    if (n < 0) {
      // Taken before the close, so that the close cannot replace the error number that is
      // reported.
      int error = dos_file::last_error();
      dos_file::dos_close(h);
      io_error::raise(error, name);
    }
    if (n == 0)
      break;
    got += std::size_t(n);
  }
  dos_file::dos_close(h);
  // Raised only after the close, so a short file leaves no handle open; a partly filled record is
  // never decoded.
  if (got < record_size)
    io_error::raise(disk_read_error, name);
  return decode(record);
}

} // namespace exitinfo
