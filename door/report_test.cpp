// Tests of the report step for a remote caller on a fake line: the protocol menu,
// VELMSZ.BAT, the judgement of the transfer by the interpreter's exit code and the
// accounting. A small stand-in interpreter packs with zip and logs its commands.
#include "door/report.h"

#include "common/accounts.h"
#include "common/door_config.h"
#include "door/door_state.h"
#include "platform/port/endpoint.h"
#include "runtime/call_values.h"
#include "runtime/core/call_state.h"
#include "runtime/core/pcboard_io.h"
#include "runtime/fake_call_for_tests.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Opened in binary so that CR LF stays two characters and the batch file can be compared byte for
// byte. A file that cannot be opened reads as an empty string, so a search for text that must be
// absent also holds when nothing was written.
std::string read_all(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test starts where the style has just been chosen: the selection is in the door state, the
// style's text lies in WORK and the caller has a record in the user file.
class Report : public FakeCall {
protected:
  void SetUp() override {
    FakeCall::SetUp();
    // Without ANSI, start_clean_line overwrites the line with spaces instead of sending an escape
    // sequence.
    call_values::ansi_enabled = false;
    // Any value other than "Local" makes report.cpp take the remote path with the protocol menu
    // and VELMSZ.BAT.
    pcboard_io::pcb_sys.connect_speed.set("19200");
    call_values::caller_first_name = "JANE";
    write_file("keep", "");
    saved_dir = std::filesystem::current_path();
    std::filesystem::current_path(dir); // VELMSZ.BAT goes to the current directory
    std::filesystem::create_directory(dir + "/WORK");
    door_config::config.WorkDir = dir + "/WORK";
    door_config::config.UserFile = dir + "/VELMORAN.USR";
    pcboard_io::pcb_dat.caller_log_path = dir + "/CALLER";
    // The door state is global, so what an earlier test left there, such as quit, has to be reset.
    door_state::state = DoorState{};
    DoorState &s = door_state::state;
    s.manufacturer = "Chevrolet";
    s.model = "Camaro";
    s.style = "Z28 2dr Coupe";
    s.style_file = "M2S1.2";
    // Two reports taken of five allowed: the selection screen then says 3 left, and the next
    // archive is CAR3.ZIP (2 + 1).
    s.account = {"JANE DOE", 2, 5};
    write_file("VELMORAN.USR", "");
    // The record number must be above 0, or refresh_account and reserve would pass the user file
    // by.
    s.account_record = accounts::append_user(s.account);
    write_file("WORK/M2S1.2", "CAMARO Z28\r\n****\r\nV8\r\n");
  }
  void TearDown() override {
    // The current directory belongs to the whole process, so it is put back for the tests that
    // follow.
    std::filesystem::current_path(saved_dir);
    FakeCall::TearDown();
  }
  // The stand-in interpreter: PKZIP through zip, VELMSZ.BAT ends with `transfer_code`.
  void interpreter(int transfer_code) {
    // The script's $1 is "/C" and $2 the command. For PKZIP, $4 is the archive and $5 the file to
    // add, with DOS backslashes turned into slashes for zip. Each command line is appended to
    // "commands", where tests look for VELMSZ.BAT.
    const std::string script =
        "#!/bin/sh\necho \"$*\" >> " + dir +
        "/commands\n"
        "case \"$2\" in\n"
        "  PKZIP) zip -q -j \"$(echo \"$4\" | tr '\\\\' /)\" \"$(echo \"$5\" | tr '\\\\' /)\" ;;\n"
        "  VELMSZ.BAT) exit " +
        std::to_string(transfer_code) + " ;;\nesac\n";
    call_values::comspec = write_file("cmd", script);
    // The script has to be executable to be started as the command interpreter.
    std::filesystem::permissions(call_values::comspec.str(), std::filesystem::perms::owner_all);
  }
  // Looks the caller up in the user file, so the tests see what was recorded there and not only
  // the account in memory.
  accounts::UserAccount stored() {
    accounts::UserAccount a;
    accounts::find_user("JANE DOE", a);
    return a;
  }
  std::string batch() { return read_all(dir + "/VELMSZ.BAT"); }

  std::filesystem::path saved_dir;
};

const std::string batch_head =
    "ECHO OFF\r\necho *** Function Keys Disabled During DSZ Operation! ***\r\n";

TEST_F(Report, TransferIsJudgedByTheInterpretersExitCode) {
  struct Case {
    int code;
    bool counted;
    std::string shows, logs;
  } cases[] = {
      {0, true, " Thank you JANE, your download was successful", "Download completed in VELMORAN"},
      {1, false, " Sorry JANE your download was unsucessfull",
       "Download in Velmoran NOT successfull"},
  };
  for (const Case &c : cases) {
    interpreter(c.code);
    // build_archive moves the style's text out under the report's name, so each case needs it
    // written afresh.
    write_file("WORK/M2S1.2", "CAMARO Z28\r\n****\r\nV8\r\n");
    line = {};
    // Y confirms the selection, Z picks the protocol, and the last CR answers press_enter after
    // the outcome.
    line.received = "Y\rZ\r\r";
    report::report_and_download();
    EXPECT_NE(line.sent.find("NOTE: You have 3 Reports Left"), std::string::npos);
    EXPECT_NE(line.sent.find(" Select a protocol to download of your report \"CAR3.ZIP\""),
              std::string::npos);
    EXPECT_NE(line.sent.find(c.shows), std::string::npos) << c.code << line.sent;
    EXPECT_NE(read_all(dir + "/CALLER").find(c.logs), std::string::npos) << c.code;
    EXPECT_EQ(batch(), batch_head + "DSZ handshake both pB6144 z pb1 sz " +
                           door_config::config.WorkDir.str() + "\\CAR3.ZIP\r\nECHO ON\r\n");
    // The reservation raises the record from 2 to 3 before the transfer; exit code 0 keeps the 3,
    // exit code 1 brings it back to 2.
    EXPECT_EQ(stored().reports_taken, c.counted ? 3 : 2) << c.code;
    EXPECT_EQ(door_state::state.account.reports_taken, c.counted ? 3 : 2) << c.code;
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/WORK")) << "archive and texts deleted";
    // Puts the count back to 2 in memory and in the file, so that the next case again has 3
    // reports left and makes CAR3.ZIP.
    door_state::state.account.reports_taken = 2;
    accounts::update_user(door_state::state.account, door_state::state.account_record);
    // With the old log left in place, a line from the first case could satisfy a search in a later
    // one.
    std::filesystem::remove(dir + "/CALLER");
  }
}

TEST_F(Report, ProtocolMenuTakesOnlyASingleLetter) {
  struct Case {
    std::string keys;
    std::string transfer; // the batch file's third line, empty for none
    int menus;
  } cases[] = {
      {"X\r", "DSZ handshake both pB6144 sx ", 1},
      {"ZMODEM\rY\r", "DSZ handshake both pB6144 sx -k ", 2},
      {"Q\r", "", 1},
  };
  for (const Case &c : cases) {
    // The Q case sets quit, and a quit already set would keep the menu from showing at all.
    door_state::state.quit = false;
    door_state::state.report_zip_name = "CAR1.ZIP";
    // No such archive is needed: write_download_batch only puts the path into the batch file's
    // text.
    door_state::state.report_zip_path = "W\\CAR1.ZIP";
    line = {};
    line.received = c.keys;
    report::write_download_batch();
    std::size_t menus = 0;
    // The exit line is shown once per menu, so counting it counts the menus.
    for (auto p = line.sent.find(" Q - Exit"); p != std::string::npos;
         p = line.sent.find(" Q - Exit", p + 1))
      ++menus;
    EXPECT_EQ(menus, static_cast<std::size_t>(c.menus)) << c.keys;
    const bool chosen = !c.transfer.empty();
    EXPECT_EQ(batch(), batch_head + (chosen ? c.transfer + "W\\CAR1.ZIP\r\n" : "") + "ECHO ON\r\n")
        << c.keys;
    EXPECT_EQ(line.sent.find(" Starting your download NOW!") != std::string::npos, chosen)
        << c.keys;
    EXPECT_EQ(door_state::state.quit, !chosen) << c.keys;
  }
}

TEST_F(Report, QuitAtTheProtocolMenuSendsNothingAndCountsNothing) {
  interpreter(0);
  // The archive is built and the report reserved before the menu, so Q here also tests that the
  // reservation is taken back and the archive deleted.
  line.received = "Y\rQ\r";
  report::report_and_download();
  EXPECT_TRUE(door_state::state.quit);
  EXPECT_EQ(read_all(dir + "/commands").find("VELMSZ.BAT"), std::string::npos);
  EXPECT_NE(read_all(dir + "/CALLER").find("Download in Velmoran NOT successfull"),
            std::string::npos);
  EXPECT_EQ(stored().reports_taken, 2);
  EXPECT_FALSE(std::filesystem::exists(dir + "/WORK/CAR3.ZIP"));
}

TEST_F(Report, LostCarrierDuringTheProtocolMenuStartsNoTransfer) {
  interpreter(0);
  // The carrier drops as soon as the caller stops typing (after the confirmation).
  struct DropWhenIdle : pc_clock::FakeClock {
    endpoint::FakeEndpoint *l = nullptr;
    // Drops the carrier on the first wait that finds no typed input left; "Y" is consumed by then,
    // so the loss falls at the protocol menu.
    int wait(int ms, const int *fds, int n) override {
      if (l->received.empty())
        l->carrier = false;
      return pc_clock::FakeClock::wait(ms, fds, n);
    }
  } drop;
  drop.set({1994, 6, 15}, {12, 0, 0, 0});
  drop.l = &line;
  pc_clock::set_clock(&drop);
  line.received = "Y\r";
  report::report_and_download();
  // The fixture's clock goes back in before drop leaves scope, as set_clock was handed drop's
  // address.
  pc_clock::set_clock(&clock);
  EXPECT_TRUE(call_state::call_lost);
  EXPECT_NE(line.sent.find(" Select a Protocol Letter: "), std::string::npos)
      << "the menu was reached";
  EXPECT_EQ(read_all(dir + "/commands").find("VELMSZ.BAT"), std::string::npos);
  EXPECT_EQ(stored().reports_taken, 2);
  // A delivery that was never tried shows no outcome, though it is still logged as not successful.
  EXPECT_EQ(line.sent.find("Sorry"), std::string::npos);
}

} // namespace
