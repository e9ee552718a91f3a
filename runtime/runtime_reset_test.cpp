// The one reset brings every module back to what a fresh program starts with: each
// module's values, guards and hooks, the core's, and the port with its line.
#include "runtime/runtime_reset.h"

#include "platform/port/endpoint.h"
#include "runtime/call_values.h"
#include "runtime/chat_shell.h"
#include "runtime/core/call_state.h"
#include "runtime/core/pcboard_io.h"
#include "runtime/core/port.h"
#include "runtime/debug_log.h"
#include "runtime/display.h"
#include "runtime/input.h"
#include "runtime/line_watch.h"
#include "runtime/macros.h"
#include "runtime/outside.h"
#include "runtime/pager.h"
#include "runtime/pcboard_files.h"
#include "runtime/startup.h"
#include "runtime/time_limits.h"

#include <gtest/gtest.h>

namespace {

TEST(RuntimeReset, EveryModuleComesBackAsAtProgramStart) {
  runtime_reset::reset_all();
  const std::int16_t fresh_time_allowed = pcboard_io::pcb_sys.time_allowed;

  // A call's worth of changes in every module, the hooks installed, a line attached.
  startup::install_hooks();
  call_values::caller_name = "SOMEONE";
  call_values::chat_active = true;
  call_values::printer_echo = true;
  call_values::activity_code = '7';
  display::cancel();
  display::colour_table[0] = "5;31";
  input::type_ahead = "abc";
  line_watch::local.checking_carrier = true;
  time_limits::local.checking_time = true;
  time_limits::local.adjusting_credit = true;
  time_limits::call_times_known = true;
  macros::mail_name = "7.ZIP";
  chat_shell::flagged_files = "A.ZIP";
  chat_shell::input_file_active = true;
  chat_shell::local.pending_keys = "k\r\n";
  startup::sysop_note("a note");
  startup::local.in_fatal_error = true;
  call_state::call_lost = true;
  call_state::hangup_flag = 1;
  pcboard_io::pcb_sys.time_allowed = 7;
  endpoint::FakeEndpoint line;
  port::attach_endpoint(&line);
  call_state::local_caller = false;
  port::pause_char = 255;

  runtime_reset::reset_all();

  EXPECT_TRUE(call_values::local == call_values::Local{});
  EXPECT_TRUE(display::local == display::Local{});
  EXPECT_TRUE(input::local == input::Local{});
  EXPECT_TRUE(pager::local == pager::Local{});
  EXPECT_TRUE(pcboard_files::local == pcboard_files::Local{});
  EXPECT_TRUE(outside::local == outside::Local{});
  EXPECT_TRUE(line_watch::local == line_watch::Local{});
  EXPECT_TRUE(time_limits::local == time_limits::Local{});
  EXPECT_TRUE(macros::local == macros::Local{});
  EXPECT_TRUE(startup::local == startup::Local{});
  EXPECT_TRUE(call_state::local == call_state::Local{});
  EXPECT_FALSE(call_state::hangup_signalled());
  // The input file and the debug log hold open files: closed and empty again.
  EXPECT_FALSE(chat_shell::input_file_active);
  EXPECT_TRUE(chat_shell::flagged_files.empty());
  EXPECT_TRUE(chat_shell::local.pending_keys.empty());
  EXPECT_EQ(chat_shell::local.input_file.handle, -1);
  EXPECT_EQ(debug_log::local.file.handle, -1);
  EXPECT_EQ(pcboard_io::pcb_sys.time_allowed, fresh_time_allowed);
  // The port has let the line go: a remote caller's text reaches no line.
  EXPECT_EQ(port::pause_char, 19);
  call_state::local_caller = false;
  port::com_send("after the reset");
  EXPECT_TRUE(line.sent.empty());
  call_state::local_caller = true;
}

} // namespace
