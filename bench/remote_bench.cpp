// The benchmark rows of a remote call: the door's line is the slave of a pty pair
// (VELMORAN_COM1), the caller's end read here, against plain programs on the same kind
// of line. Usage: bench_remote DOOR MKDB COMSPEC ECHO_LOOP RUNS
// Prints "display A B RATIO" (a 2 MB ANSI display file from its first byte on the line until
// the prompt after it, against cat of it to the line from its first byte to its last),
// "start A B RATIO" (the same from each program's start), "echo A B RATIO" (a caller's key at a
// prompt until its echo is back, against the echo loop on the same kind of line) and "zmodem A B
// RATIO" (a report of about 1 MB through the door's chain, from the protocol letter until rz has
// it, against sz to rz directly).
#include "bench/pty_run.h"
#include "bench/screen_file.h"
#include "tests/support/board.h"
#include "tests/support/door_launch.h"
#include "tests/support/process.h"
#include "tests/support/programs.h"

#include <fcntl.h>
#include <filesystem>
#include <termios.h>

using bench_pty::Clock;
using bench_pty::median;
using bench_pty::ms_since;
using bench_pty::PtyRun;

namespace {

// A pty pair standing for the line: the caller reads and types on the master.
struct Line {
  int master = -1, slave = -1;
  std::string slave_path;
  std::string got;

  Line() {
    char name[128];
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
      return;
    slave_path = name;
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t); // as the door's own driver sets it: bytes pass as they are
    tcsetattr(slave, TCSANOW, &t);
  }
  ~Line() {
    if (master >= 0)
      close(master);
    if (slave >= 0)
      close(slave);
  }
  // Reads what the line brings within timeout_ms, keeping the door's console drained.
  void pump(PtyRun *door, int timeout_ms) {
    pollfd p[2] = {{master, POLLIN, 0}, {door ? door->master : -1, POLLIN, 0}};
    if (poll(p, door ? 2 : 1, timeout_ms) <= 0)
      return;
    char buf[65536];
    if (p[0].revents & POLLIN) {
      const ssize_t n = read(master, buf, sizeof buf);
      if (n > 0)
        got.append(buf, std::size_t(n));
    }
    if (door && (p[1].revents & (POLLIN | POLLHUP))) {
      if (read(door->master, buf, sizeof buf) <= 0)
        door->reap(false);
    }
  }
  bool wait_for(PtyRun *door, const std::string &text, std::size_t &from, int deadline_ms = 30000) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(deadline_ms);
    std::size_t at;
    std::size_t look = from;
    while ((at = got.find(text, look)) == std::string::npos) {
      if (Clock::now() > end)
        return false;
      look = bench_pty::next_look(from, got.size(), text.size());
      pump(door, 50);
    }
    from = at + text.size();
    return true;
  }
  void type(const std::string &keys) {
    if (write(master, keys.data(), keys.size()) != ssize_t(keys.size()))
      std::perror("bench_remote: keys");
  }
};

using test_support::start_on;

// The exit status of a started program.
int wait_status(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A style text that packs to about 1 MB: lines of letters no model of deflate predicts.
std::string big_style() {
  std::string s = "1995 CHEVROLET CAMARO Z28\nDEALER INVOICE REPORT\n";
  std::uint32_t x = 12345;
  while (s.size() < 1550 * 1024) {
    for (int i = 0; i < 70; ++i) {
      x = x * 1103515245 + 12345;
      s += char('A' + (x >> 16) % 26);
    }
    s += '\n';
  }
  return s + " -------------\n";
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: bench_remote DOOR MKDB COMSPEC ECHO_LOOP RUNS\n");
    return 2;
  }
  const std::string door = argv[1], mkdb = argv[2], comspec = argv[3];
  const std::string echo_loop = argv[4];
  const int runs = std::max(1, std::atoi(argv[5]));
  for (const std::string &program : {door, mkdb, comspec, echo_loop})
    test_support::require_program(program); // a missing one ends the bench, naming it
  std::signal(SIGPIPE, SIG_IGN);

  // The board: a remote caller with ANSI graphics and no page length, unlimited reports,
  // one manufacturer, model and style whose report packs to about 1 MB.
  test_support::Board b("velm-bench-remote");
  test_support::Caller caller;
  caller.connect = "9600";
  caller.graphics = 'Y';
  b.write_all_files(caller, 0, -5);
  b.write_users({{.name = "SYSOP", .security = 100, .page_length = 0},
                 {.name = caller.full, .security = 10, .page_length = 0}});
  test_support::write_file(b.dir + "/src/Chevrolet/Camaro/Z28 2dr Coupe.txt", big_style());
  {
    PtyRun m({mkdb, "-q", "-o", b.dir + "/VELMORAN.DB", b.dir + "/src"}, b.dir, {});
    if (!m.wait_end(60000)) {
      std::fprintf(stderr, "bench_remote: the database was not built\n");
      return 1;
    }
  }
  const std::string welcome = b.dir + "/WELCOMEG";
  const std::string screen = bench_screen::ansi_file();
  // The door's one launch, on the line given; its own terminal is the pty PtyRun makes.
  auto door_on = [&](const Line &line) {
    return test_support::door_command(
        {.args = {"VELMORAN.CNF", b.pcb},
         .dir = b.dir,
         .line = {.kind = test_support::LineKind::device, .device = line.slave_path},
         .comspec = comspec,
         .program = door});
  };

  // The rate is timed from the file's first byte on the line to its end, for both; the
  // whole run from each program's start is timed beside it.
  const std::string first_text = screen.substr(0, 16);
  std::vector<double> ours, theirs, ratio, ours_whole, theirs_whole, ratio_whole, cpu;
  for (int i = 0; i < runs; ++i) {
    test_support::write_file(welcome, screen);
    Clock::time_point t = Clock::now();
    Clock::time_point first;
    double a, a_whole;
    {
      Line line;
      PtyRun d(door_on(line));
      std::size_t from = 0;
      const bool began = line.wait_for(&d, first_text, from);
      first = Clock::now();
      if (!began || !line.wait_for(&d, "to continue", from)) {
        std::fprintf(stderr, "bench_remote: the door never showed its prompt:\n%s\n",
                     line.got.substr(line.got.size() > 2000 ? line.got.size() - 2000 : 0).c_str());
        return 1;
      }
      a = ms_since(first);
      a_whole = ms_since(t);
      cpu.push_back(d.cpu_ms());
    }
    t = Clock::now();
    {
      Line line;
      const pid_t cat = start_on({"/bin/cat", welcome}, line.slave, b.dir);
      while (line.got.empty())
        line.pump(nullptr, 1000);
      first = Clock::now();
      while (line.got.size() < screen.size())
        line.pump(nullptr, 1000);
      wait_status(cat);
    }
    const double c = ms_since(first), c_whole = ms_since(t);
    ours.push_back(a);
    theirs.push_back(c);
    ratio.push_back(a / c);
    ours_whole.push_back(a_whole);
    theirs_whole.push_back(c_whole);
    ratio_whole.push_back(a_whole / c_whole);
  }
  std::printf("display %.2f %.2f %.3f\n", median(ours), median(theirs), median(ratio));
  std::fprintf(stderr, "bench_remote: the door's processor time until its prompt: %.2f ms\n",
               median(cpu));
  std::printf("start %.2f %.2f %.3f\n", median(ours_whole), median(theirs_whole),
              median(ratio_whole));

  // A caller's key at the prompt after a short welcome: the key, then a backspace, each
  // timed until its echo is back on the line, against the echo loop on the slave.
  test_support::write_file(welcome, "Welcome\r\n");
  auto echo_times = [](Line &line, PtyRun *door, int keys) {
    std::vector<double> t;
    for (int i = 0; i < keys; ++i) {
      std::size_t from = line.got.size();
      const Clock::time_point start = Clock::now();
      line.type("x");
      if (!line.wait_for(door, "x", from, 5000))
        return std::vector<double>{};
      t.push_back(ms_since(start));
      from = line.got.size();
      line.type("\x7f");
      const Clock::time_point end = Clock::now() + std::chrono::seconds(5);
      while (line.got.size() == from && Clock::now() < end)
        line.pump(door, 50);
      for (std::size_t seen = 0; seen != line.got.size();) { // the erase arrived whole
        seen = line.got.size();
        line.pump(door, 20);
      }
    }
    return t;
  };
  const int keys = std::max(20, runs);
  std::vector<double> door_echo, plain_echo;
  {
    Line line;
    PtyRun d(door_on(line));
    std::size_t from = 0;
    if (!line.wait_for(&d, "to continue", from))
      return 1;
    line.pump(&d, 200);
    door_echo = echo_times(line, &d, keys);
  }
  {
    Line line;
    const pid_t echo = start_on({echo_loop}, line.slave, b.dir);
    line.pump(nullptr, 50);
    plain_echo = echo_times(line, nullptr, keys);
    kill(echo, SIGTERM); // it holds the master too, so it never sees the line close
    wait_status(echo);
  }
  if (door_echo.empty() || plain_echo.empty()) {
    std::fprintf(stderr, "bench_remote: a key was not echoed\n");
    return 1;
  }
  std::printf("echo %.3f %.3f %.3f\n", median(door_echo), median(plain_echo),
              median(door_echo) / median(plain_echo));

  // The report by Zmodem: from the protocol letter until rz has received it, against sz
  // sending the same archive to rz directly.
  const std::string received = b.dir + "/received";
  const int transfers = std::max(3, runs / 4);
  ours.clear();
  theirs.clear();
  ratio.clear();
  std::string report;
  for (int i = 0; i < transfers; ++i) {
    std::filesystem::remove_all(received);
    std::filesystem::create_directories(received);
    // Each run is the caller's first report: the account file of the run before goes.
    std::filesystem::remove(b.dir + "/VELMORAN.USR");
    double a;
    {
      Line line;
      PtyRun d(door_on(line));
      std::size_t from = 0;
      // The prompts' own words, past the colour codes inside them.
      const std::vector<std::pair<std::string, std::string>> walk = {
          {"to continue", "\r"},     {"(Q=Exit)", "1\r"},   {"(Q=Exit)", "1\r"},
          {"(Q=Exit)", "1\r"},       {"this Style", "Y\r"}, {"correct?", "Y\r"},
          {"Protocol Letter", "Z\r"}};
      Clock::time_point t;
      for (auto &[text, keys] : walk) {
        if (!line.wait_for(&d, text, from)) {
          std::fprintf(stderr, "bench_remote: never shown: %s\n%s\n", text.c_str(),
                       line.got.substr(from).c_str());
          return 1;
        }
        t = Clock::now();
        line.type(keys);
      }
      if (!line.wait_for(&d, "download NOW!", from))
        return 1;
      const pid_t rz = start_on({"rz", "-q"}, line.master, received);
      const int rz_status = wait_status(rz);
      a = ms_since(t);
      if (rz_status != 0) {
        std::fprintf(stderr, "bench_remote: rz ended with %d\n", rz_status);
        return 1;
      }
    }
    report.clear();
    for (const auto &f : std::filesystem::directory_iterator(received))
      report = f.path().string(); // the one file rz took in
    if (report.empty()) {
      std::fprintf(stderr, "bench_remote: no report arrived\n");
      return 1;
    }
    const std::string sent = b.dir + "/CAR1.ZIP";
    std::filesystem::copy_file(report, sent, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(report);
    const Clock::time_point t = Clock::now();
    {
      Line line;
      const pid_t sz = start_on({"sz", "-q", sent}, line.slave, b.dir);
      const pid_t rz = start_on({"rz", "-q"}, line.master, received);
      wait_status(rz);
      wait_status(sz);
    }
    const double c = ms_since(t);
    ours.push_back(a);
    theirs.push_back(c);
    ratio.push_back(a / c);
  }
  std::printf("zmodem %.2f %.2f %.3f %ld\n", median(ours), median(theirs), median(ratio),
              long(std::filesystem::file_size(b.dir + "/CAR1.ZIP")));
  return 0;
}
