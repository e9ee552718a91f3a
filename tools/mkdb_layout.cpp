// Names carry their numbers in decimal without leading zeros; a list's text ends every entry
// with CR LF, the last one too.
#include "tools/mkdb_layout.h"

namespace mkdb_layout {

std::string manufacturer_list_name() {
  return "A.0";
}
std::string model_archive_name(int m) {
  return "V." + std::to_string(m);
}
std::string model_list_name(int m) {
  return "B." + std::to_string(m);
}
std::string style_list_name(int m, int d) {
  return "C" + std::to_string(d) + "." + std::to_string(m);
}
std::string style_file_name(int m, int d, int s) {
  return "M" + std::to_string(d) + "S" + std::to_string(s) + "." + std::to_string(m);
}

std::string list_text(const std::vector<std::string> &entries) {
  std::string text;
  for (const std::string &e : entries)
    text.append(e).append("\r\n");
  return text;
}

} // namespace mkdb_layout
