// End-to-end tests of a remote call: the real velmoran on a pty pair as the caller's line,
// a scripted caller answering the prompts, the report received by a real rz.
#include "tests/support/board.h"
#include "tests/support/process.h"
#include "tests/support/pty_caller.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string build_dir = VELMORAN_BUILD_DIR;
const std::string door_program = build_dir + "/door/velmoran";
const std::string interpreter = build_dir + "/shell/velmcmd";
const std::string mkdb_program = build_dir + "/tools/velmoran-mkdb";

std::string read_all(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path &p, const std::string &bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Starts a receiver (rz, say) on the caller's side of the line, in folder dir.
pid_t start_receiver(const std::vector<std::string> &argv, int line, const std::string &dir) {
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(line, 0);
    dup2(line, 1);
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 2);
    if (chdir(dir.c_str()) != 0)
      _exit(126);
    std::vector<char *> args;
    for (const std::string &a : argv)
      args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

class RemoteCall : public ::testing::Test {
protected:
  void SetUp() override {
    for (const std::string &p : {door_program, interpreter, mkdb_program})
      ASSERT_TRUE(fs::exists(p)) << p << " is not built";
    ASSERT_TRUE(caller.ok());
    test_support::Caller c;
    c.connect = "9600";
    board.write_all_files(c, 0, -5); // unlimited reports
    write_file(fs::path(board.dir) / "src/Chevrolet/Camaro/Z28 2dr Coupe.txt",
               "1995 CHEVROLET CAMARO Z28\nDEALER INVOICE REPORT\n -------------\n");
    const test_support::Outcome made = test_support::run(
        {.argv = {mkdb_program, "-q", "-o", board.dir + "/VELMORAN.DB", board.dir + "/src"}});
    ASSERT_EQ(made.status, 0) << made.output;
    received = board.dir + "/received";
    fs::create_directories(received);
  }
  void TearDown() override {
    if (door.pid > 0) {
      kill(door.pid, SIGKILL);
      test_support::finish(door);
    }
  }

  void start_door(std::map<std::string, std::string> env = {}) {
    env.emplace("COMSPEC", interpreter);
    env.emplace("VELMORAN_COM1", caller.slave_path());
    env.emplace("VELMORAN_SCREEN_DUMP", board.dir + "/screen.txt");
    door = test_support::start({.argv = {door_program, "VELMORAN.CNF", board.pcb},
                                .cwd = board.dir,
                                .env = env,
                                .unset = {"ZELDEBUG", "VELMORAN_LOCAL_KEYS"},
                                .deadline = std::chrono::seconds(60)});
    ASSERT_GT(door.pid, 0);
  }
  // Answers a prompt once it has been shown.
  void answer(const std::string &prompt, const std::string &keys) {
    ASSERT_TRUE(caller.next(prompt)) << "never shown: " << prompt << "\n" << caller.seen();
    caller.type(keys);
  }
  // From the welcome to the protocol menu: the one manufacturer, model and style.
  void walk_to_protocol_menu() {
    answer("Press (Enter)", "\r");
    answer("Select a number", "1\r");
    answer("Select a number", "1\r");
    answer("Select a number", "1\r");
    answer("Select this Style (Y/N)", "Y\r");
    answer("Is this correct? (Y/N/Q)", "Y\r");
    ASSERT_TRUE(caller.next("Select a Protocol Letter: ")) << caller.seen();
  }
  // Picks the protocol, lets the receiver take the report, gives its exit code.
  int receive_with(const std::string &letter, const std::vector<std::string> &receiver) {
    caller.type(letter + "\r");
    // The sender greets or waits for the receiver; what the reader took of a Zmodem
    // greeting, sz sends again.
    EXPECT_TRUE(caller.next("Starting your download NOW!")) << caller.seen();
    caller.stop_reading();
    const pid_t rz = start_receiver(receiver, caller.master(), received);
    int status = 0;
    waitpid(rz, &status, 0);
    caller.start_reading();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int finish_door() {
    test_support::Outcome o = test_support::finish(door);
    door.pid = -1;
    door_output = o.output;
    return o.status;
  }

  test_support::PtyCaller caller;
  test_support::Board board{"velm-remote"};
  std::string received;
  test_support::Process door;
  std::string door_output;
};

// A remote caller picks Zmodem: a real rz receives the report, unzip accepts it, and the
// account is counted once per report that arrived.
TEST_F(RemoteCall, ReportByZmodemReachesARealRzAndIsCounted) {
  start_door();
  walk_to_protocol_menu();
  EXPECT_EQ(receive_with("Z", {"rz", "-q"}), 0);
  answer("your download was successful", "");
  answer("Press (Enter)", "\r");
  const fs::path got = fs::path(received) / "CAR1.ZIP";
  ASSERT_TRUE(fs::exists(got)) << caller.seen();
  EXPECT_EQ(test_support::run({.argv = {"unzip", "-tq", got.string()}}).status, 0);
  answer("Select a number", "Q\r");
  EXPECT_EQ(finish_door(), 0) << door_output;
  const std::string log = read_all(board.pcb + "/CALLER");
  EXPECT_NE(log.find("Download completed in VELMORAN"), std::string::npos) << log;
}

// A caller who hangs up at the manufacturer list: the log-off path runs and every file of
// it is written; the door ends normally and leaves its working folder empty.
TEST_F(RemoteCall, HangUpAtAPromptLogsOffAbnormally) {
  const std::string sys_before = read_all(board.pcb + "/PCBOARD.SYS");
  start_door();
  answer("Press (Enter)", "\r");
  ASSERT_TRUE(caller.next("Select a number")) << caller.seen();
  caller.hang_up();
  EXPECT_EQ(finish_door(), 0) << door_output;
  const std::string log = read_all(board.pcb + "/CALLER");
  EXPECT_NE(log.find("Carrier Lost ..."), std::string::npos) << log;
  EXPECT_NE(log.find("Minutes Used: "), std::string::npos) << log;
  EXPECT_NE(log.find("JANE DOE Off Abnormally"), std::string::npos) << log;
  EXPECT_NE(log.find(std::string(62, '*')), std::string::npos) << log;
  EXPECT_EQ(read_all(board.pcb + "/PCBOARD.SYS"), sys_before.substr(0, 9) + std::string(119, ' '));
  EXPECT_TRUE(fs::is_empty(board.work));
}

} // namespace
