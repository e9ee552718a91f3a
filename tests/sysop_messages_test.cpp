// The door's notes for the sysop when it cannot start: the whole path and the reason,
// the fix, on standard error after the door ends (and in $door.err with a fatal error),
// never on the caller's line, whose bytes stay the door's own texts.
#include "tests/spine_board.h"

namespace {

using namespace spine;

struct Started {
  int exit_code = -1;
  std::string error;  // standard error
  std::string output; // standard output: the caller's bytes when the line is stdio
};

// The door in the board's folder, standard error kept apart; Enter at the local
// keyboard once the door asks for it (a refusal's prompt, a fatal error's wait).
Started start_door(const Board &b, std::vector<std::string> args,
                   std::map<std::string, std::string> env, std::vector<std::string> unset = {},
                   std::optional<std::string> input = std::nullopt) {
  const std::string keys = b.dir + "/keys", dump = b.dir + "/screen.txt";
  unlink(keys.c_str());
  mkfifo(keys.c_str(), 0600);
  test_support::Command c = test_support::door_command(
      {.args = args, .dir = b.dir, .keys = keys, .screen_dump = dump, .env = env, .unset = unset});
  c.input = std::move(input);
  c.join_stderr = false;
  test_support::Process door = test_support::start(c);
  // A door that ends before it reads a key never opens the FIFO: the wait ends there.
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &before);
  const int fd = open_fifo_writer(keys, 10);
  if (fd >= 0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string screen = read_all(dump);
      if (has(screen, "Press (Enter)"))
        break;
      poll(nullptr, 0, 20);
    }
    [[maybe_unused]] ssize_t n = write(fd, "\r", 1);
    close(fd);
  }
  sigaction(SIGPIPE, &before, nullptr);
  test_support::Outcome o = test_support::finish(door);
  return {o.status, o.error, o.output};
}

TEST(SysopMessages, EachFailedStartSaysWhatToPutRight) {
  struct Case {
    const char *what;
    std::function<void(const Board &)> spoil;
    std::vector<std::string> args; // "@" stands for the board's PCBoard folder
    std::vector<std::string> unset;
    std::map<std::string, std::string> env;
    int exit_code;
    std::vector<std::string> notes; // "@" the PCBoard folder, "%" the door's folder
    bool in_door_err;
  } cases[] = {
      {"settings file and its folder missing",
       [](const Board &) {},
       {"/nonexistent-velm/VELMORAN.CNF", "/nonexistent-velm", "LOCAL"},
       {},
       {},
       3,
       {"I/O error 3 (dir not found) on /nonexistent-velm/VELMORAN.CNF\n",
        "velmoran: cannot open /nonexistent-velm/VELMORAN.CNF: dir not found; the folder "
        "/nonexistent-velm does not exist\n"},
       false},
      {"PCBOARD.DAT missing",
       [](const Board &b) { unlink((b.pcb + "/PCBOARD.DAT").c_str()); },
       {"VELMORAN.CNF", "@", "LOCAL"},
       {},
       {},
       99,
       {"velmoran: cannot open @/PCBOARD.DAT: file not found\n"},
       true},
      // PCBOARD.DAT's name without a folder lies in the system folder, beside it.
      {"USERS, named without a folder, missing",
       [](const Board &b) {
         b.write_dat({{29, "USERS"}});
         unlink((b.pcb + "/USERS").c_str());
       },
       {"VELMORAN.CNF", "@", "LOCAL"},
       {},
       {},
       99,
       {"velmoran: cannot open @/USERS: file not found\n"},
       true},
      {"VELMORAN.DB missing",
       [](const Board &b) { unlink((b.dir + "/VELMORAN.DB").c_str()); },
       {"VELMORAN.CNF", "@", "LOCAL"},
       {},
       {},
       1,
       {"velmoran: no database at %/VELMORAN.DB: build one with velmoran-mkdb -o "
        "%/VELMORAN.DB SOURCE_DIR, or start the door in the folder that holds it\n"},
       false},
      {"COMSPEC not set",
       [](const Board &) {},
       {"VELMORAN.CNF", "@", "LOCAL"},
       {"COMSPEC"},
       {},
       1,
       // Built, velmcmd is not beside the door (installed, it is: see the install test).
       {"velmoran: COMSPEC is not set: set COMSPEC to the path of velmcmd, the door's command "
        "interpreter\n"},
       false},
      {"COMSPEC names nothing",
       [](const Board &) {},
       {"VELMORAN.CNF", "@", "LOCAL"},
       {},
       {{"COMSPEC", "/nonexistent-velm/velmcmd"}},
       1,
       {"velmoran: COMSPEC names /nonexistent-velm/velmcmd, which does not exist: set COMSPEC"},
       false},
  };
  for (const Case &c : cases) {
    Board b;
    b.write_all_files(Caller{});
    c.spoil(b);
    auto place = [&](std::string s) {
      for (auto [mark, with] : {std::pair{'@', b.pcb}, std::pair{'%', b.dir}})
        for (std::size_t at; (at = s.find(mark)) != std::string::npos;)
          s.replace(at, 1, with);
      return s;
    };
    std::vector<std::string> args;
    for (const std::string &a : c.args)
      args.push_back(a == "@" ? b.pcb : a);
    const Started r = start_door(b, args, c.env, c.unset);
    EXPECT_EQ(c.exit_code, r.exit_code) << c.what << "\n" << r.error;
    for (const std::string &note : c.notes) {
      EXPECT_TRUE(has(r.error, place(note))) << c.what << "\n" << r.error;
      // In $door.err as a line of its own after the message, when one is written.
      const std::string line = " " + place(note).substr(0, place(note).size() - 1) + "\r\n";
      EXPECT_EQ(c.in_door_err, has(read_all(b.dir + "/$door.err"), line)) << c.what;
    }
  }
}

// The caller on the door's standard input and output (an ssh login): standard error
// reaches the caller too, so no note is written there, and the caller's bytes are the
// refusal's own lines.
TEST(SysopMessages, NoNoteWhereStandardErrorReachesTheCaller) {
  Board b;
  Caller caller;
  caller.connect = "9600";
  b.write_all_files(caller);
  unlink((b.dir + "/VELMORAN.DB").c_str());
  const Started r = start_door(b, {"VELMORAN.CNF", b.pcb}, {{"VELMORAN_COM1", "stdio"}}, {}, "\r");
  EXPECT_EQ(1, r.exit_code) << r.output;
  EXPECT_EQ("", r.error);
  EXPECT_TRUE(has(r.output, "Error ***** Velmoran Database file missing\r\nNotify Sysop\r\n"))
      << r.output;
  EXPECT_FALSE(has(r.output, "velmoran:")) << r.output;
  EXPECT_FALSE(has(r.output, "velmoran-mkdb")) << r.output;

  // Standard error sent to a file is the sysop's own, even then.
  const std::string log = b.dir + "/door-stderr.log";
  test_support::Command c{.argv = {door_program(), "VELMORAN.CNF", b.pcb},
                          .cwd = b.dir,
                          .env = {{"COMSPEC", interpreter()}, {"VELMORAN_COM1", "stdio"}},
                          .input = "\r",
                          .keep_stderr = false,
                          .deadline = std::chrono::seconds(60)};
  int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  c.pass = {{fd, 2}};
  test_support::Outcome o = test_support::run(c);
  close(fd);
  EXPECT_EQ(1, o.status);
  EXPECT_TRUE(has(read_all(log), "velmoran: no database at " + b.dir + "/VELMORAN.DB"))
      << read_all(log);
}

} // namespace
