// The door's seven settings and their reader: VELMORAN.CNF, seven text lines,
// shared by velmoran and velmedit.
#include "common/door_config.h"

#include "common/io_error.h"
#include "common/text_file.h"
#include "common/util.h"
#include "platform/dos/host_file.h"

#include <string>

namespace door_config {

DoorConfig config;

namespace {

constexpr int line_count = 7;
constexpr std::size_t line_width = 80;

std::string_view or_default(const std::string &line, std::string_view fallback) {
  return line.empty() ? fallback : std::string_view(line);
}

// Line 5 alone: a leading "-" negates a number greater than 0.
std::int16_t max_report_of(const std::string &line) {
  if (line.empty())
    return 5;
  std::int16_t v = util::digits_int(line);
  return line[0] == '-' && v > 0 ? std::int16_t(-v) : v;
}

std::string display_of(const std::string &line) {
  return !line.empty() && (line[0] == 'Y' || line[0] == 'y') ? "Y" : "N";
}

} // namespace

void read_door_config(std::string_view file_name) {
  std::string current = host_file::current_dir();
  text_file::TextFile f;
  text_file::text_assign(f, file_name);
  text_file::text_reset_checked(f);
  std::string lines[line_count];
  for (int i = 0; i < line_count && !text_file::text_eof(f); ++i) {
    if (int r = text_file::text_read_line_max(f, lines[i], line_width)) {
      text_file::text_close(f);
      io_error::raise(r, file_name);
    }
  }
  int read_error = f.error; // a failed read also ends the loop through text_eof
  text_file::text_close(f);
  if (read_error)
    io_error::raise(read_error, file_name);

  DoorConfig c;
  c.Interface = or_default(lines[0], "BIOS");
  c.WorkDir = or_default(lines[1], current);
  c.UserFile = or_default(lines[2], "VELMORAN.USR");
  c.Security = lines[3].empty() ? std::int16_t(0) : util::digits_int(lines[3]);
  c.MaxReport = max_report_of(lines[4]);
  c.LogFile = or_default(lines[5], "VELMORAN.LOG");
  c.Display = display_of(lines[6]);
  config = c;
}

} // namespace door_config
