// The $DOOR.NAM text macros expanded in displayed file lines, and the derived file
// names behind them.
#pragma once

#include "common/short_text.h"

#include <string>
#include <string_view>

namespace macros {

// The module's values in one place: reset() puts each back as at program start.
struct Local {
  PathText door_res_name;
  ShortText<45> scratch_name;
  ShortText<45> mail_name;

  void reset();
  bool operator==(const Local &) const = default;
};
extern Local local;

inline PathText &door_res_name = local.door_res_name;
inline ShortText<45> &scratch_name = local.scratch_name;
inline ShortText<45> &mail_name = local.mail_name;

// Replaces every macro ($B$ $N$ $R$ $@$ $FIRST$ $SCRATCH$ $MAIL$ $SYSOP$) in place;
// a line without '$' is left alone. The line stays within 255 characters.
void expand_door_macros(std::string &line);
// The names derived from the caller's record and the board's settings (at start-up).
void build_file_names();

} // namespace macros
