// Tests of the $DOOR.NAM macros and the file names derived at start-up.
#include "runtime/call_values.h"
#include "runtime/macros.h"
#include "runtime/runtime_reset.h"

#include "runtime/core/call_state.h"
#include "runtime/core/pcboard_io.h"
#include "runtime/pcboard_files.h"
#include "runtime/startup.h"

#include <gtest/gtest.h>

namespace {

// Checks macro expansion and the derived file names against a small fixed set of caller and board
// values. Before each test the fixture resets the runtime, fills in those values and builds the
// names from them. The tests then expand single lines in place, or change one setting and look at
// the result again.
class Macros : public ::testing::Test {
protected:
  void SetUp() override {
    runtime_reset::reset_all();
    pcboard_io::pcb_sys.port_speed.set("2400");
    pcboard_io::pcb_user.scratch_number = 7;
    pcboard_io::pcb_dat.archive_extension = ".ZIP";
    pcboard_io::pcb_dat.sysop_name = "THE SYSOP";
    call_values::system_dir = "C:\\PCB";
    call_values::caller_first_name = "ANN";
    call_state::com_port_index = 1;
    // Comes last because the names are computed from the values above: scratch number 7 and ".ZIP"
    // give "7.ZIP".
    macros::build_file_names();
  }
};

TEST_F(Macros, EachMacroIsReplaced) {
  struct Case {
    std::string line;
    std::string expanded;
  };
  // The speed "2400" comes out five wide, hence the blank before the bracket; port index 1 shows
  // as COM2.
  const Case cases[] = {
      {"[$B$]", "[2400 ]"},
      {"COM$N$", "COM2"},
      {"$R$", "\\$DOOR.RES"},
      {"$@$", "@C:\\PCB\\$DOOR.NAM"},
      {"Hi $FIRST$, bye $FIRST$", "Hi ANN, bye ANN"},
      {"$SCRATCH$ $MAIL$", "7.ZIP 7.ZIP"},
      {"$SYSOP$", "THE SYSOP"},
      {"costs $5 $", "costs $5 $"},
      {"no macros at all", "no macros at all"},
  };
  for (const Case &c : cases) {
    std::string line = c.line;
    macros::expand_door_macros(line);
    EXPECT_EQ(line, c.expanded) << c.line;
  }
}

TEST_F(Macros, NoPortGivesDigitZero) {
  call_state::com_port_index = -1;
  std::string line = "$N$";
  macros::expand_door_macros(line);
  EXPECT_EQ(line, "0");
}

TEST_F(Macros, ExpandedLineStaysWithin255) {
  // 250 dots and the nine-character name would make 259, so only its first five characters fit.
  std::string line = std::string(250, '.') + "$SYSOP$";
  macros::expand_door_macros(line);
  EXPECT_EQ(line, std::string(250, '.') + "THE S");
}

TEST_F(Macros, DerivedNames) {
  EXPECT_EQ(macros::scratch_name.str(), "7.ZIP");
  EXPECT_EQ(macros::mail_name.str(), "7.ZIP");
  EXPECT_EQ(macros::door_res_name.str(), "\\$DOOR.RES");
  EXPECT_EQ(call_values::debug_log_name.str(), "DEBUG.OUT");

  pcboard_io::pcb_dat.node_flag = true;
  pcboard_io::pcb_dat.node_id = "3";
  // A changed node setting reaches the log name only when the names are built again.
  macros::build_file_names();
  EXPECT_EQ(call_values::debug_log_name.str(), "DEBUG3.OUT");
}

} // namespace
