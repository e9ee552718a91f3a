// The benchmark rows of a LOCAL call: the door runs on a pseudo-terminal as the sysop's
// terminal (ncursesw draws on it), its keys typed on the pty, against plain programs.
// Usage: bench_local DOOR MKDB COMSPEC ECHO_LOOP NCURSES_MIN RUNS
// Prints one line a row: "display A B RATIO", "echo A B RATIO", "idle TICKS",
// "peak A B RATIO" (times in ms, memory in KiB, ratio = door / other program).
#include "bench/pty_run.h"
#include "bench/screen_file.h"
#include "tests/support/board.h"
#include "tests/support/door_launch.h"
#include "tests/support/programs.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

using bench_pty::Clock;
using bench_pty::median;
using bench_pty::ms_since;
using bench_pty::PtyRun;

namespace {
std::string style_text(const std::string &title, int equipment) {
  std::string text = title + "\nDEALER INVOICE REPORT\n **** STANDARD EQUIPMENT ****\n";
  for (int i = 1; i <= equipment; ++i)
    text += "  Equipment item " + std::to_string(i) + "\n";
  return text + " -------------------------\n  Option table  $100  $120\n";
}

constexpr const char *prompt = "to continue";

} // namespace

int main(int argc, char **argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: bench_local DOOR MKDB COMSPEC ECHO_LOOP NCURSES_MIN RUNS\n");
    return 2;
  }
  const std::string door = argv[1], mkdb = argv[2], comspec = argv[3], echo_loop = argv[4],
                    ncurses_min = argv[5];
  const int runs = std::max(1, std::atoi(argv[6]));
  for (const std::string &program : {door, mkdb, comspec, echo_loop, ncurses_min})
    test_support::require_program(program); // a missing one ends the bench, naming it
  std::signal(SIGPIPE, SIG_IGN);

  // The board: the sysop at the keyboard with local graphics on and no page length, a
  // small database made by the builder, and the 2 MB welcome screen.
  test_support::Board b("velm-bench");
  b.write_dat({{2, "SYSOP"}, {5, "-1"}});
  b.write_sys({});
  b.write_users({{.name = "SYSOP", .security = 100, .page_length = 0}});
  test_support::write_file(b.dir + "/VELMORAN.CNF",
                           test_support::velmoran_cnf({.work_dir = b.work,
                                                       .user_file = b.dir + "/VELMORAN.USR",
                                                       .max_report = -5,
                                                       .equipment = true}));
  test_support::write_file(b.dir + "/src/Chevrolet/Blazer/LS 2dr 4WD.txt",
                           style_text("1995 CHEVROLET BLAZER LS", 4));
  test_support::write_file(b.dir + "/src/Chevrolet/Camaro/Z28 2dr Coupe.txt",
                           style_text("1995 CHEVROLET CAMARO Z28", 45));
  test_support::write_file(b.dir + "/src/Ford/Taurus/GL 4dr Sedan.txt",
                           style_text("1995 FORD TAURUS GL", 2));
  {
    PtyRun m({mkdb, "-q", "-o", b.dir + "/VELMORAN.DB", b.dir + "/src"}, b.dir, {});
    if (!m.wait_end()) {
      std::fprintf(stderr, "bench_local: the database was not built\n");
      return 1;
    }
  }
  const std::string big = b.dir + "/WELCOMEG";
  test_support::write_file(big, bench_screen::ansi_file());
  test_support::write_file(b.dir + "/WELCOME", "Welcome\r\n");
  // The door's one launch, the same for every row: a LOCAL call on the pty's terminal.
  const test_support::Command door_run =
      test_support::door_command({.args = {"VELMORAN.CNF", b.pcb, "LOCAL"},
                                  .dir = b.dir,
                                  .comspec = comspec,
                                  .program = door});

  // The 2 MB display until the prompt that follows it, against cat of the same bytes.
  std::vector<double> ours, theirs, ratio;
  for (int i = 0; i < runs; ++i) {
    Clock::time_point t = Clock::now();
    double a;
    {
      PtyRun d(door_run);
      if (!d.wait_for(prompt)) {
        std::fprintf(stderr, "bench_local: the door never showed its prompt:\n%s\n",
                     d.out.substr(d.out.size() > 2000 ? d.out.size() - 2000 : 0).c_str());
        return 1;
      }
      a = ms_since(t);
    }
    t = Clock::now();
    {
      PtyRun c({"/bin/cat", big}, b.dir, {});
      c.wait_end();
    }
    const double c = ms_since(t);
    ours.push_back(a);
    theirs.push_back(c);
    ratio.push_back(a / c);
  }
  std::printf("display %.2f %.2f %.3f\n", median(ours), median(theirs), median(ratio));

  // Key echo at the prompt: a key, then a backspace, each timed until the echo comes.
  test_support::write_file(big, "Welcome\r\n");
  auto echo_times = [](PtyRun &p, int keys) {
    std::vector<double> t;
    for (int i = 0; i < keys; ++i) {
      std::size_t from = p.out.size();
      Clock::time_point start = Clock::now();
      p.type("x");
      if (!p.wait_for("x", from, 5000))
        return std::vector<double>{};
      t.push_back(ms_since(start));
      from = p.out.size();
      p.type("\x7f");
      if (!p.wait_output(from, 5000))
        return std::vector<double>{};
      while (p.pump(20) && p.out.size() > from) // the erase drawn whole
        from = p.out.size();
    }
    return t;
  };
  const int keys = std::max(20, runs);
  std::vector<double> door_echo, plain_echo, idle;
  long idle_ticks = -1;
  {
    PtyRun d(door_run);
    if (!d.wait_for(prompt))
      return 1;
    d.pump(200);
    door_echo = echo_times(d, keys);
    // Idle: ten seconds at the prompt, once the last echo is drawn.
    d.pump(500);
    const long before = d.cpu_ticks();
    const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end)
      d.pump(500);
    idle_ticks = d.cpu_ticks() - before;
  }
  {
    PtyRun e({echo_loop}, b.dir, {});
    e.pump(50);
    plain_echo = echo_times(e, keys);
  }
  if (door_echo.empty() || plain_echo.empty()) {
    std::fprintf(stderr, "bench_local: a key was not echoed\n");
    return 1;
  }
  std::printf("echo %.3f %.3f %.3f\n", median(door_echo), median(plain_echo),
              median(door_echo) / median(plain_echo));
  std::printf("idle %ld\n", idle_ticks);

  // Peak memory of a whole pass (Chevrolet, Camaro, Z28 with its equipment list and the
  // download), against a minimal ncursesw program that draws a line and waits for a key.
  long door_peak = -1, curses_peak = -1;
  {
    PtyRun d(door_run, true);
    // The keys of the door's own pass tests, typed ahead once the first prompt shows:
    // Chevrolet, Camaro, Z28, no equipment list, the report taken and downloaded, then
    // Q at the manufacturer list ends the door.
    if (!d.wait_for(prompt))
      return 1;
    d.type("\r1\r2\r1\rN\rY\rY\r\rQ\r");
    if (!d.wait_end(30000)) {
      std::fprintf(stderr, "bench_local: the pass did not end:\n%s\n",
                   d.out.substr(d.out.size() > 3000 ? d.out.size() - 3000 : 0).c_str());
      return 1;
    }
    if (!test_support::exists(b.dir + "/CAR1.ZIP")) {
      std::fprintf(stderr, "bench_local: the pass delivered no CAR1.ZIP\n");
      return 1;
    }
    door_peak = d.peak_kib;
  }
  {
    PtyRun c({ncurses_min}, b.dir, {}, true);
    c.wait_for("ready");
    c.type("q");
    c.wait_end(5000);
    curses_peak = c.peak_kib;
  }
  std::printf("peak %ld %ld %.3f\n", door_peak, curses_peak,
              curses_peak > 0 ? double(door_peak) / double(curses_peak) : 0.0);
  return 0;
}
