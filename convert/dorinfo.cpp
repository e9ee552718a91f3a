// Missing lines read as empty, so a short file gives empty values and zeros rather than a
// refusal; only a failed read ends pcbconv.
#include "convert/dorinfo.h"

#include "common/io_error.h"
#include "convert/drop_file.h"

namespace dorinfo {

DorInfo parse(const std::vector<std::string> &given) {
  std::vector<std::string> l = given;
  l.resize(line_count);
  DorInfo d;
  d.bbs_name = l[0];
  d.sysop_first = l[1];
  d.sysop_last = l[2];
  d.port_digit = l[3].size() >= 4 ? l[3][3] : '0';
  d.speed = l[4].substr(0, l[4].find(' '));
  d.line6 = l[5].empty() ? ' ' : l[5][0];
  d.first_name = l[6];
  d.last_name = l[7];
  d.city = l[8];
  d.ansi = l[9] == "1";
  d.minutes = drop_file::plain_integer(l[11]).value_or(0);
  return d;
}

DorInfo read_file(std::string_view name) {
  std::vector<std::string> lines;
  int result = drop_file::read_lines(name, line_count, lines);
  if (result != 0)
    io_error::raise(result, name);
  return parse(lines);
}

} // namespace dorinfo
