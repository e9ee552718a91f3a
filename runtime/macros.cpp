// Macros are replaced in the table's order, each everywhere in the line; a line without
// '$' is left untouched.
#include "runtime/macros.h"

#include "common/numbers.h"
#include "common/paths.h"
#include "common/texts.h"
#include "runtime/call_values.h"
#include "runtime/core/call_state.h"
#include "runtime/core/pcboard_io.h"

namespace macros {

Local local;

void Local::reset() {
  *this = Local{};
}

namespace {

// The replacement is a function, not stored text, so each expansion reads the values current at
// that moment.
struct Macro {
  std::string_view pattern;
  std::string (*replacement)();
};

// Gives one character only: port index 0 becomes '1', index 8 becomes '9'.
std::string port_number_digit() {
  return std::string(1, char('0' + call_state::com_port_index + 1));
}

// In the order they are replaced.
const Macro macro_table[] = {
    {"$B$", [] { return std::string(pcboard_io::pcb_sys.port_speed.view()); }},
    {"$N$", port_number_digit},
    {"$R$", [] { return door_res_name.str(); }},
    {"$@$", [] { return "@" + call_values::system_dir + "\\$DOOR.NAM"; }},
    {"$FIRST$", [] { return call_values::caller_first_name.str(); }},
    {"$SCRATCH$", [] { return scratch_name.str(); }},
    {"$MAIL$", [] { return mail_name.str(); }},
    {"$SYSOP$", [] { return pcboard_io::pcb_dat.sysop_name.str(); }},
};

} // namespace

void expand_door_macros(std::string &line) {
  if (line.find('$') == std::string::npos)
    return;
  // Text inserted by one row is searched again by the rows after it, and each replacement is
  // called even when its pattern is absent.
  for (const Macro &m : macro_table)
    util::replace_all(line, m.pattern, m.replacement());
}

// Sets the names that $R$, $SCRATCH$ and $MAIL$ insert, so it must run before a line using them is
// expanded.
void build_file_names() {
  const std::string n = util::int_text(pcboard_io::pcb_user.scratch_number);
  // The extension is appended as it stands; no dot is added here.
  scratch_name = n + pcboard_io::pcb_dat.archive_extension;
  mail_name = scratch_name;
  door_res_name = util::join_path("", "$DOOR.RES");
  std::string debug = "DEBUG";
  // With the flag set and node id "2" the log is DEBUG2.OUT, otherwise DEBUG.OUT.
  if (pcboard_io::pcb_dat.node_flag)
    debug += pcboard_io::pcb_dat.node_id.view();
  call_values::debug_log_name = debug + ".OUT";
}

} // namespace macros
