// A long line or list is only a warning, since the door still reads its first part; a control
// character in a name is an error, since it would break the name's line in its list.
#include "tools/mkdb_checks.h"

#include "tools/cp437_text.h"
#include "tools/mkdb_messages.h"

namespace mkdb_checks {

void check_list(std::string_view list, const std::vector<std::string> &entries) {
  const std::string where(list);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].size() <= door_line_length)
      continue;
    mkdb_messages::warning(
        where + ": entry " + std::to_string(i + 1) + " \"" + cp437_text::to_utf8(entries[i]) +
        "\" has " + std::to_string(entries[i].size()) +
        " characters; the door reads only the first " + std::to_string(door_line_length));
  }
  if (entries.size() <= door_list_entries)
    return;
  std::string beyond;
  for (std::size_t i = door_list_entries; i < entries.size(); ++i)
    beyond += (beyond.empty() ? "\"" : ", \"") + cp437_text::to_utf8(entries[i]) + "\"";
  mkdb_messages::warning(
      where + ": " + std::to_string(entries.size()) + " entries; the door shows only the first " +
      std::to_string(door_list_entries) + ", so these cannot be chosen: " + beyond);
}

bool check_name(std::string_view where, std::string_view cp437_name) {
  for (const char c : cp437_name) {
    if (static_cast<unsigned char>(c) >= 0x20)
      continue;
    mkdb_messages::error(std::string(where) +
                         ": the name holds a control character, which would break its list");
    return false;
  }
  return true;
}

} // namespace mkdb_checks
