// The door's usage log (LogFile of the configuration): one line per report transfer,
// appended by every node of the board.
#pragma once

#include <string>
#include <string_view>

namespace usage_log {

// The line for one transfer, without its CR LF, fields in this order and separated by
// " | ": date (MM-DD-YY) and time (HH:MM), "node " and the node id ("-" when the board
// is not a network node), caller, manufacturer, model, style, protocol, result.
// A "|" or control character inside a field becomes a space, so a line stays one line
// with fixed fields.
std::string usage_line(std::string_view protocol, bool delivered);

// Appends the line (CR LF ended) to LogFile under the lock; nothing when LogFile is empty.
void log_transfer(std::string_view protocol, bool delivered);

} // namespace usage_log
