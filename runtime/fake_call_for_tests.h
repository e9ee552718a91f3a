// Test fixture shared by the display, input and time tests: a remote caller on a fake line,
// the in-memory local screen, a fake clock at 12:00 and an hour left to the caller.
#pragma once

#include "platform/clock/clock.h"
#include "platform/port/endpoint.h"
#include "platform/screen/local_screen.h"
#include "runtime/call_values.h"
#include "runtime/core/call_state.h"
#include "runtime/core/pcboard_io.h"
#include "runtime/core/port.h"
#include "runtime/display.h"
#include "runtime/display_for_tests.h"
#include "runtime/input.h"
#include "runtime/pcboard_files.h"
#include "runtime/runtime_reset.h"
#include "runtime/startup.h"
#include "runtime/time_limits.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

class FakeCall : public ::testing::Test {
protected:
  pc_clock::FakeClock clock{{1994, 6, 15}, {12, 0, 0, 0}};
  endpoint::FakeEndpoint line;
  test_support::ScratchDir scratch{"velm_call"};
  std::string dir = scratch.root;

  void SetUp() override {
    pc_clock::set_clock(&clock);
    local_screen::init_model_only();
    // The runtime as at program start, whatever an earlier case of the same run left;
    // then a remote caller with an hour from 12:00.
    runtime_reset::reset_all();
    startup::install_hooks();
    pcboard_io::pcb_sys.logon_minute = 12 * 60;
    pcboard_io::pcb_sys.time_allowed = 60;
    pcboard_io::pcb_sys.minute_adjustment = 0; // the blank record holds spaces here
    pcboard_io::pcb_sys.conference_add_time = 0;
    pcboard_io::pcb_sys.credit_minutes = 0;
    time_limits::start_accounting_clock();
    time_limits::call_times_known = true;
    call_state::local_caller = false;
    port::attach_endpoint(&line);
  }
  void TearDown() override {
    port::attach_endpoint(nullptr);
    pc_clock::set_clock(nullptr);
  }

  // Writes a file in the test's own temporary directory; gives its path.
  std::string write_file(const std::string &name, const std::string &bytes) {
    scratch.put(name, bytes);
    return path_of(name);
  }
  std::string path_of(const std::string &name) const { return dir + "/" + name; }
};

// The sizes of the line's writes, in order.
inline std::vector<std::size_t> piece_sizes(const endpoint::FakeEndpoint &l) {
  std::vector<std::size_t> sizes;
  for (const std::string &p : l.pieces)
    sizes.push_back(p.size());
  return sizes;
}
