// Empty or missing lines take their defaults (a path: the current directory or its default
// name); a path too long for its field is left empty and named, never cut. A read error ends
// the program through the run-time error path.
#include "common/door_config.h"

#include "common/io_error.h"
#include "common/numbers.h"
#include "common/text_file.h"
#include "platform/dos/host_file.h"

#include <string>

namespace door_config {

DoorConfig config;

namespace {

constexpr int line_count = 7;
constexpr std::size_t line_width = 80;
// Path lines are read one character beyond what a path text holds, so that a
// longer value is seen as such rather than cut.
constexpr std::size_t path_line_width = PathText::max_length + 1;

std::string_view or_default(const std::string &line, std::string_view fallback) {
  return line.empty() ? fallback : std::string_view(line);
}

// The settings that name a file or directory, by line (0-based), with the value
// of an empty line (none: the current directory).
struct PathSetting {
  int line;
  PathText DoorConfig::*field;
  std::string_view name;
  std::string_view fallback;
};
constexpr PathSetting path_settings[] = {
    {1, &DoorConfig::WorkDir, "WorkDir", ""},
    {2, &DoorConfig::UserFile, "UserFile", "VELMORAN.USR"},
    {5, &DoorConfig::LogFile, "LogFile", "VELMORAN.LOG"},
};

bool is_path_line(int i) {
  for (const PathSetting &p : path_settings)
    if (p.line == i)
      return true;
  return false;
}

// Takes a path whole; one too long for its field stays empty and is named in too_long.
void take_path(DoorConfig &c, const PathSetting &p, std::string_view value) {
  if (value.size() > PathText::max_length) {
    (c.*p.field).clear();
    if (c.too_long.empty())
      c.too_long = p.name;
    return;
  }
  c.*p.field = value;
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
    const std::size_t width = is_path_line(i) ? path_line_width : line_width;
    if (int r = text_file::text_read_line_max(f, lines[i], width)) {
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
  for (const PathSetting &p : path_settings)
    take_path(c, p, or_default(lines[p.line], p.fallback.empty() ? current : p.fallback));
  c.Security = lines[3].empty() ? std::int16_t(0) : util::digits_int(lines[3]);
  c.MaxReport = max_report_of(lines[4]);
  c.Display = display_of(lines[6]);
  config = c;
}

} // namespace door_config
