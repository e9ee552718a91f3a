// Test fixture shared by the display, input and time tests: a remote caller on a fake line,
// the in-memory local screen, a fake clock at 12:00 and an hour left to the caller.
#pragma once

#include "platform/clock/clock.h"
#include "platform/port/endpoint.h"
#include "platform/screen/local_screen.h"
#include "runtime/core/call_state.h"
#include "runtime/core/pcboard_io.h"
#include "runtime/core/port.h"
#include "runtime/display.h"
#include "runtime/input.h"
#include "runtime/pcboard_files.h"
#include "runtime/startup.h"
#include "runtime/time_limits.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

class FakeCall : public ::testing::Test {
protected:
  static constexpr const char *start_colours[9] = {"0",    "1;31", "1;32", "1;33", "1;34",
                                                   "1;35", "1;36", "1;37", "0"};
  pc_clock::FakeClock clock{{1994, 6, 15}, {12, 0, 0, 0}};
  endpoint::FakeEndpoint line;
  std::string dir;

  void SetUp() override {
    pc_clock::set_clock(&clock);
    local_screen::init_model_only();
    pcboard_io::reset_records();
    pcboard_io::pcb_sys.logon_minute = 12 * 60;
    pcboard_io::pcb_sys.time_allowed = 60;
    pcboard_io::pcb_sys.minute_adjustment = 0; // the blank record holds spaces here
    pcboard_io::pcb_sys.conference_add_time = 0;
    pcboard_io::pcb_sys.credit_minutes = 0;
    time_limits::start_accounting_clock();
    time_limits::call_times_known = true;
    // The call as at program start, whatever an earlier case of the same run left.
    call_state::local_caller = false;
    call_state::call_lost = call_state::carrier_watch_off = false;
    startup::ansi_enabled = false;
    call_state::bios_driver = call_state::standard_interface = true;
    call_state::strip_high_bit = false;
    startup::entry_code = '-';
    for (int i = 0; i < 9; ++i)
      display::colour_table[i] = start_colours[i];
    display::last_colour = "none";
    display::line_count = 0;
    input::type_ahead.clear();
    input::input_text.clear();
    input::input_word.clear();
    input::last_warned_minutes = 0;
    port::attach_endpoint(&line);
  }
  void TearDown() override {
    port::attach_endpoint(nullptr);
    pc_clock::set_clock(nullptr);
    if (!dir.empty())
      std::filesystem::remove_all(dir);
  }

  // Writes a file in the test's own temporary directory; gives its path.
  std::string write_file(const std::string &name, const std::string &bytes) {
    if (dir.empty()) {
      char tmpl[] = "/tmp/velm_callXXXXXX";
      dir = mkdtemp(tmpl);
    }
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string path_of(const std::string &name) const { return dir + "/" + name; }
};
