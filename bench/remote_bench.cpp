// The benchmark rows of a remote call: the door's line is the slave of a pty pair
// (VELMORAN_COM1), the caller's end read here, against plain programs on the same kind
// of line. Usage: bench_remote DOOR MKDB COMSPEC ECHO_LOOP RUNS
// Prints one line a row, times in ms and RATIO = door / other program:
//   display A B RATIO   a 2 MB ANSI display file from its first byte on the line until the
//                       prompt after it, against cat of it to the line, first byte to last
//   start A B RATIO     the same from each program's start
//   cpu1 A B RATIO      user and system time of that run until the prompt, against cat's
//   callersN A B RATIO  N callers at once (N = 10, 30), each on a line and a node of its
//                       own: each caller's display from its first byte, against N cats
//   cpuN A B RATIO      the door's user and system time per caller in those runs, against cat's
//   echo A B RATIO      a caller's key at a prompt until its echo is back, against the echo
//                       loop on the same kind of line
//   pass TOTAL START MANUFACTURERS MODELS STYLES REPORT  the door's own processor time for
//                       a whole pass of a caller's, and each step's share
//   zmodem A B RATIO SIZE STALLS  a report of SIZE bytes through the door's chain, from the
//                       protocol letter until rz has it, against sz to rz; A B RATIO are "-"
//                       ("no measure") when too many runs stalled
#include "bench/pty_run.h"
#include "bench/relay.h"
#include "bench/screen_file.h"
#include "tests/support/board.h"
#include "tests/support/door_launch.h"
#include "tests/support/process.h"
#include "tests/support/programs.h"

#include <fcntl.h>
#include <filesystem>
#include <latch>
#include <memory>
#include <mutex>
#include <sys/syscall.h>
#include <termios.h>
#include <thread>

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
    // Programs started for other lines at the same time do not hold this one open.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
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
    if (door && door->ended)
      door = nullptr; // its console has closed: polling it would return at once, forever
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
  double used;
  return bench_pty::wait_used(pid, used);
}

// Waits up to ms for a started program to end and reaps it: false (it is killed and
// reaped) when it had not ended by then. Watched through a pidfd, so that the end is seen
// at once.
bool end_within(pid_t pid, int ms, int &status) {
  const int fd = int(syscall(SYS_pidfd_open, pid, 0));
  bool in_time = true;
  if (fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    in_time = poll(&p, 1, ms) > 0;
    close(fd);
  }
  if (!in_time)
    kill(pid, SIGKILL);
  status = wait_status(pid);
  return in_time;
}

// A Zmodem transfer that has not ended by then has stalled (one runs in tens of ms).
constexpr int stall_ms = 5000;
// Attempts of a transfer before its pair is left out as stalled.
constexpr int attempts = 3;

// One caller's display: from the file's first byte and from the program's start until
// the end (ms), and the program's user and system time (ms); from_first < 0: it failed.
struct CallerTimes {
  double from_first = -1, from_start = -1, cpu = -1;
};

// Runs each caller on a thread of its own, all let go at the same moment.
template <class Call> std::vector<CallerTimes> at_once(int n, Call call) {
  std::vector<CallerTimes> times(static_cast<std::size_t>(n));
  std::latch go(n);
  std::vector<std::thread> threads;
  for (int i = 0; i < n; ++i)
    threads.emplace_back([&, i] {
      go.arrive_and_wait();
      times[std::size_t(i)] = call(i);
    });
  for (std::thread &t : threads)
    t.join();
  return times;
}

std::vector<double> field(const std::vector<CallerTimes> &v, double CallerTimes::*f) {
  std::vector<double> out;
  for (const CallerTimes &t : v)
    out.push_back(t.*f);
  return out;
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

// A style text of the usual size: the title, the equipment and the options table.
std::string usual_style() {
  std::string s = "1995 FORD TAURUS GL 4DR SEDAN\nDEALER INVOICE REPORT\n"
                  " **** STANDARD EQUIPMENT ****\n";
  for (int i = 1; s.size() < 2000; ++i)
    s += "  Equipment item " + std::to_string(i) + ": standard on this style\n";
  s += " -------------------------\n";
  for (int i = 1; s.size() < 2700; ++i)
    s += "  Option " + std::to_string(i) + "  $" + std::to_string(100 * i) + "  $" +
         std::to_string(120 * i) + "\n";
  return s;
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
  test_support::Caller caller;
  caller.connect = "9600";
  caller.graphics = 'Y';
  auto lay_out = [&caller](const test_support::Board &board) {
    board.write_all_files(caller, 0, -5);
    board.write_users({{.name = "SYSOP", .security = 100, .page_length = 0},
                       {.name = caller.full, .security = 10, .page_length = 0}});
  };
  test_support::Board b("velm-bench-remote");
  lay_out(b);
  test_support::write_file(b.dir + "/src/Chevrolet/Camaro/Z28 2dr Coupe.txt", big_style());
  // A style of the usual size for the whole pass: its report is about 2.7 KB.
  test_support::write_file(b.dir + "/src/Ford/Taurus/GL 4dr Sedan.txt", usual_style());
  {
    PtyRun m({mkdb, "-q", "-o", b.dir + "/VELMORAN.DB", b.dir + "/src"}, b.dir, {});
    if (!m.wait_end(60000) || !test_support::exists(b.dir + "/VELMORAN.DB")) {
      std::fprintf(stderr, "bench_remote: the database was not built\n");
      return 1;
    }
  }
  const std::string screen = bench_screen::ansi_file();
  // The callers at once: each on a node of its own (its own board), the 2 MB welcome
  // screen and the database in each.
  constexpr int most_callers = 30;
  std::vector<std::unique_ptr<test_support::Board>> nodes;
  for (int i = 0; i < most_callers; ++i) {
    nodes.push_back(std::make_unique<test_support::Board>("velm-bench-node"));
    lay_out(*nodes.back());
    std::filesystem::copy_file(b.dir + "/VELMORAN.DB", nodes.back()->dir + "/VELMORAN.DB",
                               std::filesystem::copy_options::overwrite_existing);
    test_support::write_file(nodes.back()->dir + "/WELCOMEG", screen);
  }
  // The door's one launch, on the line and board given; its own terminal is the pty
  // PtyRun makes.
  auto door_on = [&](const Line &line, const test_support::Board &board) {
    return test_support::door_command(
        {.args = {"VELMORAN.CNF", board.pcb},
         .dir = board.dir,
         .line = {.kind = test_support::LineKind::device, .device = line.slave_path},
         .comspec = comspec,
         .program = door});
  };

  // The display is timed from the file's first byte on the line to its end, for both;
  // the whole run from each program's start beside it; then the run's processor time (the
  // door is stopped once its prompt is on the line, cat ends by itself).
  const std::string first_text = screen.substr(0, 16);
  std::mutex report_lock;
  auto door_caller = [&](int i) {
    CallerTimes r;
    Line line;
    const Clock::time_point t = Clock::now();
    PtyRun d(door_on(line, *nodes[std::size_t(i)]));
    std::size_t from = 0;
    const bool began = line.wait_for(&d, first_text, from);
    const Clock::time_point first = Clock::now();
    if (!began || !line.wait_for(&d, "to continue", from)) {
      const std::lock_guard<std::mutex> hold(report_lock);
      std::fprintf(stderr, "bench_remote: the door never showed its prompt:\n%s\n",
                   line.got.substr(line.got.size() > 2000 ? line.got.size() - 2000 : 0).c_str());
      return r;
    }
    r.from_first = ms_since(first);
    r.from_start = ms_since(t);
    d.end_now();
    r.cpu = d.used_ms;
    return r;
  };
  const std::string welcome = nodes[0]->dir + "/WELCOMEG";
  auto cat_caller = [&](int) {
    CallerTimes r;
    Line line;
    const Clock::time_point t = Clock::now();
    const pid_t cat = start_on({"/bin/cat", welcome}, line.slave, b.dir);
    while (line.got.empty())
      line.pump(nullptr, 1000);
    const Clock::time_point first = Clock::now();
    while (line.got.size() < screen.size())
      line.pump(nullptr, 1000);
    r.from_first = ms_since(first);
    r.from_start = ms_since(t);
    bench_pty::wait_used(cat, r.cpu);
    return r;
  };
  // Runs of n callers at once, door and cat in turns: the medians of each run's callers,
  // and of the runs' ratios.
  struct Rows {
    std::vector<double> ours, theirs, ratio;
    void add(double a, double b) {
      ours.push_back(a);
      theirs.push_back(b);
      ratio.push_back(a / b);
    }
    void print(const char *name) const {
      std::printf("%s %.2f %.2f %.3f\n", name, median(ours), median(theirs), median(ratio));
    }
  };
  auto callers = [&](int n, int rounds, Rows &display, Rows &whole, Rows &cpu) {
    for (int i = 0; i < rounds; ++i) {
      const std::vector<CallerTimes> a = at_once(n, door_caller);
      const std::vector<CallerTimes> c = at_once(n, cat_caller);
      for (const CallerTimes &t : a)
        if (t.from_first < 0)
          return false;
      display.add(median(field(a, &CallerTimes::from_first)),
                  median(field(c, &CallerTimes::from_first)));
      whole.add(median(field(a, &CallerTimes::from_start)),
                median(field(c, &CallerTimes::from_start)));
      cpu.add(median(field(a, &CallerTimes::cpu)), median(field(c, &CallerTimes::cpu)));
    }
    return true;
  };
  {
    Rows display, whole, cpu;
    if (!callers(1, runs, display, whole, cpu))
      return 1;
    display.print("display");
    whole.print("start");
    cpu.print("cpu1");
  }
  for (const int n : {10, most_callers}) {
    Rows display, whole, cpu;
    if (!callers(n, std::max(3, runs / 2), display, whole, cpu))
      return 1;
    display.print(("callers" + std::to_string(n)).c_str());
    cpu.print(("cpu" + std::to_string(n)).c_str());
  }
  nodes.clear();

  // A caller's key at the prompt after a short welcome: the key, then a backspace, each
  // timed until its echo is back on the line, against the echo loop on the slave.
  test_support::write_file(b.dir + "/WELCOMEG", "Welcome\r\n");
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
    PtyRun d(door_on(line, b));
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

  // A whole pass of the caller's (the welcome, the three lists, the report made and
  // packed, until the protocol question): the door's own processor time (every thread of
  // its, without the programs it starts: the extractions, PKZIP), read at each prompt.
  {
    std::vector<std::vector<double>> steps(5);
    for (int i = 0; i < std::max(3, runs / 2); ++i) {
      std::filesystem::remove(b.dir + "/VELMORAN.USR");
      Line line;
      PtyRun d(door_on(line, b));
      std::size_t from = 0;
      const std::vector<std::pair<std::string, std::string>> walk = {
          {"to continue", "\r"},     {"(Q=Exit)", "2\r"},   {"(Q=Exit)", "1\r"},
          {"(Q=Exit)", "1\r"},       {"this Style", "Y\r"}, {"correct?", "Y\r"},
          {"Protocol Letter", "Q\r"}};
      std::vector<double> at;
      for (std::size_t k = 0; k < walk.size(); ++k) {
        if (!line.wait_for(&d, walk[k].first, from)) {
          std::fprintf(stderr, "bench_remote: never shown in the pass: %s\n%s\n",
                       walk[k].first.c_str(), line.got.substr(from).c_str());
          return 1;
        }
        if (k < 4 || k + 1 == walk.size())
          at.push_back(d.threads_cpu_ms());
        line.type(walk[k].second);
      }
      for (std::size_t k = 0; k < at.size(); ++k)
        steps[k].push_back(k == 0 ? at[0] : at[k] - at[k - 1]);
    }
    double total = 0;
    for (const std::vector<double> &s : steps)
      total += median(s);
    std::printf("pass %.2f", total);
    for (const std::vector<double> &s : steps)
      std::printf(" %.2f", median(s));
    std::printf("\n");
  }

  // The report by Zmodem: from the protocol letter until rz has received it, against sz
  // sending the same archive to rz directly. rz runs behind the same relay on both sides,
  // and the direct sz behind one as the door's transfer command runs it: lrzsz empties
  // its terminal's queues as it ends, which on a pty now and then throws away its last
  // answer, and the sender then waits for its time-out. A transfer that stalls all the
  // same is tried again; a pair that stalls every time is left out.
  const std::string received = b.dir + "/received";
  const std::string sent = b.dir + "/CAR1.ZIP";
  // The door's transfer of the report: its time (ms), 0 when it stalled, < 0 on a fault.
  auto door_transfer = [&]() -> double {
    std::filesystem::remove_all(received);
    std::filesystem::create_directories(received);
    // Each run is the caller's first report: the account file of the run before goes.
    std::filesystem::remove(b.dir + "/VELMORAN.USR");
    Line line;
    PtyRun d(door_on(line, b));
    std::size_t from = 0;
    // The prompts' own words, past the colour codes inside them.
    const std::vector<std::pair<std::string, std::string>> walk = {
        {"to continue", "\r"}, {"(Q=Exit)", "1\r"}, {"(Q=Exit)", "1\r"},       {"(Q=Exit)", "1\r"},
        {"this Style", "Y\r"}, {"correct?", "Y\r"}, {"Protocol Letter", "Z\r"}};
    Clock::time_point t;
    for (auto &[text, keys] : walk) {
      if (!line.wait_for(&d, text, from)) {
        std::fprintf(stderr, "bench_remote: never shown: %s\n%s\n", text.c_str(),
                     line.got.substr(from).c_str());
        return -1;
      }
      t = Clock::now();
      line.type(keys);
    }
    if (!line.wait_for(&d, "download NOW!", from))
      return -1;
    int status;
    bool in_time;
    {
      bench_relay::Relay relay(line.master);
      const pid_t rz = start_on({"rz", "-q"}, relay.program, received);
      relay.start();
      in_time = end_within(rz, stall_ms, status);
    }
    const double a = ms_since(t);
    if (!in_time)
      return 0;
    std::string report;
    for (const auto &f : std::filesystem::directory_iterator(received))
      report = f.path().string(); // the one file rz took in
    if (status != 0 || report.empty()) {
      std::fprintf(stderr, "bench_remote: rz ended with %d, %s\n", status,
                   report.empty() ? "no report arrived" : "a report arrived");
      return -1;
    }
    std::filesystem::copy_file(report, sent, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(report);
    return a;
  };
  auto direct_transfer = [&]() -> double {
    std::filesystem::remove_all(received);
    std::filesystem::create_directories(received);
    const Clock::time_point t = Clock::now();
    Line line;
    int sz_status, rz_status;
    bool in_time;
    {
      bench_relay::Relay to_sz(line.slave), to_rz(line.master);
      const pid_t sz = start_on({"sz", "-q", sent}, to_sz.program, b.dir);
      to_sz.start();
      const pid_t rz = start_on({"rz", "-q"}, to_rz.program, received);
      to_rz.start();
      in_time = end_within(rz, stall_ms, rz_status);
      in_time = end_within(sz, in_time ? stall_ms : 0, sz_status) && in_time;
    }
    const double c = ms_since(t);
    if (!in_time)
      return 0;
    return rz_status == 0 && sz_status == 0 ? c : -1;
  };
  // Each side tried until it ends in time, at most `attempts` times: 0 when it never did.
  auto in_time = [](auto transfer) {
    for (int i = 0; i < attempts; ++i) {
      const double ms = transfer();
      if (ms != 0)
        return ms;
    }
    return 0.0;
  };
  const int transfers = std::max(3, runs / 4);
  std::vector<std::pair<double, double>> pairs;
  int stalls = 0;
  for (int i = 0; i < transfers; ++i) {
    const double a = in_time(door_transfer);
    if (a < 0)
      return 1;
    const double c = a > 0 ? in_time(direct_transfer) : 0;
    if (c < 0) {
      std::fprintf(stderr, "bench_remote: sz to rz failed\n");
      return 1;
    }
    if (a > 0 && c > 0)
      pairs.emplace_back(a, c);
    else
      ++stalls;
  }
  // A run far slower than the others waited for a time-out too: its pair is left out.
  Rows zmodem;
  {
    std::vector<double> a, c;
    for (auto [x, y] : pairs) {
      a.push_back(x);
      c.push_back(y);
    }
    const double a_mid = a.empty() ? 0 : median(a), c_mid = c.empty() ? 0 : median(c);
    for (auto [x, y] : pairs) {
      if (x > 10 * a_mid || y > 10 * c_mid)
        ++stalls;
      else
        zmodem.add(x, y);
    }
  }
  const long size = test_support::exists(sent) ? long(std::filesystem::file_size(sent)) : long(-1);
  if (2 * zmodem.ratio.size() <= std::size_t(transfers)) // half or more stalled
    std::printf("zmodem - - - %ld %d\n", size, stalls);
  else
    std::printf("zmodem %.2f %.2f %.3f %ld %d\n", median(zmodem.ours), median(zmodem.theirs),
                median(zmodem.ratio), size, stalls);
  return 0;
}
