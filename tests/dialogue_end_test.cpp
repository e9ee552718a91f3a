// velmoran through whole calls for the dialogue's ends: an accounting file named by a
// long path, and the log-off file shown to a caller whose time ran out.
#include "tests/spine_board.h"

namespace {

using namespace spine;

// VELMORAN.CNF with the given accounting file; Security 0, MaxReport 5.
void write_config_with_user_file(const Board &b, const std::string &user_file) {
  write_all(b.dir + "/VELMORAN.CNF",
            "BIOS\r\n" + b.work + "\r\n" + user_file + "\r\n0\r\n5\r\nVELMORAN.LOG\r\nN\r\n");
}

// A caller whose quota is used up, in an accounting file whose path is longer than
// the 64 characters DOS kept: the door finds the record there (the "Sorry" message,
// where a new account would have five reports) and writes no other file.
TEST(DialogueEnd, LongAccountingFilePathIsUsedWhole) {
  struct Case {
    std::size_t length;
    const char *cut_at; // where 64 characters end
  } cases[] = {{69, "in the file name"}, {76, "at the folder"}};
  for (const Case &c : cases) {
    Board b;
    b.write_all_files(Caller{}, 0, 5);
    const std::string name = "/VELMORAN.USR";
    const std::string folder =
        b.dir + "/" + std::string(c.length - name.size() - b.dir.size() - 1, 'd');
    const std::string user_file = folder + name;
    ASSERT_EQ(c.length, user_file.size());
    mkdir(folder.c_str(), 0777);
    const std::string accounts = account_record("SYSOP", 0, -1) + account_record("JANE DOE", 2, 2);
    write_all(user_file, accounts);
    write_config_with_user_file(b, user_file);
    DoorRun r =
        run_door(b, {.args = {"VELMORAN.CNF", b.pcb}, .keys = "\r\rQ\r\rQ\r", .deadline_s = 20});
    ASSERT_FALSE(r.timed_out) << c.cut_at << r.screen;
    EXPECT_EQ(0, r.exit_code) << c.cut_at;
    EXPECT_TRUE(has(r.screen, "Sorry BUT you have taken ALL the reports your allowed"))
        << c.cut_at << r.screen;
    EXPECT_EQ(accounts, read_all(user_file)) << c.cut_at;
    std::vector<std::string> in_folder;
    for (const auto &e : std::filesystem::directory_iterator(folder))
      in_folder.push_back(e.path().filename().string());
    EXPECT_EQ(std::vector<std::string>{"VELMORAN.USR"}, in_folder) << c.cut_at;
    EXPECT_FALSE(exists(b.dir + "/$door.err")) << c.cut_at;
  }
}

// An accounting file path longer than a path holds is refused at the start, before
// any account is read or written.
TEST(DialogueEnd, AccountingFilePathTooLongToHoldIsRefused) {
  Board b;
  b.write_all_files(Caller{}, 0, 5);
  write_config_with_user_file(b, b.dir + "/" + std::string(250, 'd') + "/VELMORAN.USR");
  DoorRun r =
      run_door(b, {.args = {"VELMORAN.CNF", b.pcb}, .answers = {{"(15 second delay)", "\r"}}});
  EXPECT_EQ(99, r.exit_code) << r.screen;
  EXPECT_TRUE(has(read_all(b.dir + "/$door.err"), " UserFile is too long")) << r.screen;
  EXPECT_FALSE(has(r.screen, "Manufacturer's List"));
}

// The time limit ends the call, but the caller is still on the line: the log-off
// file is shown before the minutes and the farewell.
TEST(DialogueEnd, CallerWhoseTimeRanOutSeesTheLogOffFile) {
  Board b;
  Caller c;
  c.time_allowed = 0;
  b.write_all_files(c, 5, 5);
  write_all(b.pcb + "/LOGOFF", ";Come back soon to the test board\r\n");
  DoorRun r = run_door(b, {.args = {"VELMORAN.CNF", b.pcb}, .keys = "\r\r\r\r"});
  ASSERT_FALSE(r.timed_out) << r.screen;
  EXPECT_EQ(0, r.exit_code);
  const std::size_t file = r.screen.find(" Come back soon to the test board");
  ASSERT_NE(std::string::npos, file) << r.screen;
  EXPECT_LT(file, r.screen.find("Thanks for calling, JANE"));
}

} // namespace
