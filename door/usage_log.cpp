// The usage log's line: fixed fields from the door's state and the runtime's values,
// cleaned so that a name can neither split the line nor shift its fields.
#include "door/usage_log.h"

#include "common/dates.h"
#include "common/door_config.h"
#include "common/shared_append.h"
#include "door/door_state.h"
#include "runtime/call_values.h"
#include "runtime/core/pcboard_io.h"
#include "runtime/startup.h"

#include <initializer_list>

namespace usage_log {

namespace {

std::string field(std::string_view text) {
  std::string out(text);
  for (char &c : out)
    if (c == '|' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      c = ' ';
  return out;
}

} // namespace

std::string usage_line(std::string_view protocol, bool delivered) {
  const DoorState &s = door_state::state;
  const auto &dat = pcboard_io::pcb_dat;
  const std::string node =
      "node " + (dat.node_flag && !dat.node_id.empty() ? dat.node_id.str() : std::string("-"));
  std::string line = util::date_text() + " " + util::time_text();
  for (std::string_view f : {std::string_view(node), call_values::caller_name.view(),
                             s.manufacturer.view(), s.model.view(), s.style.view(), protocol,
                             std::string_view(delivered ? "completed" : "failed")})
    line += " | " + field(f);
  return line;
}

void log_transfer(std::string_view protocol, bool delivered) {
  const std::string path(door_config::config.LogFile.view());
  if (path.find_first_not_of(' ') == std::string::npos)
    return;
  shared_append::append(path, usage_line(protocol, delivered) + "\r\n");
}

} // namespace usage_log
