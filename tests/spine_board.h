// A small fixture board for running the real velmoran: PCBOARD.DAT, USERS,
// PCBOARD.SYS, VELMORAN.CNF and VELMORAN.DB in a temporary directory, and the runner.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace spine {

inline std::string read_all(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
inline void write_all(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}
inline bool exists(const std::string &path) {
  return access(path.c_str(), F_OK) == 0;
}

inline std::string le16(int v) {
  return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)};
}
inline std::string padded(std::string_view s, std::size_t n) {
  std::string out(s.substr(0, n));
  out.resize(n, ' ');
  return out;
}

// The caller as PCBOARD.SYS gives it.
struct Caller {
  std::string connect = "Local"; // "Local": the caller sits at the keyboard
  int record = 2;                // in USERS; -1 writes the text "-1" (nobody logged in)
  std::string first = "JANE";
  std::string full = "JANE DOE";
  int time_allowed = 60;
  int logon_minute = -1; // -1: now
  char graphics = 'N';
};

// One USERS record.
struct PcbUser {
  std::string name;
  int security = 10;
};

// One accounting record (41 bytes).
inline std::string account_record(std::string_view name, int taken, int allowed) {
  std::string r(41, '\0');
  r[0] = char(name.size());
  r.replace(1, name.size(), name);
  r.replace(37, 2, le16(taken));
  r.replace(39, 2, le16(allowed));
  return r;
}

struct Board {
  std::string dir;  // the door's current directory: VELMORAN.CNF, VELMORAN.DB
  std::string pcb;  // the PCBoard system directory
  std::string work; // the door's working directory

  Board() {
    char tmpl[] = "/tmp/velm-spine-XXXXXX";
    dir = mkdtemp(tmpl);
    pcb = dir + "/pcb";
    work = dir + "/work";
    mkdir(pcb.c_str(), 0777);
    mkdir(work.c_str(), 0777);
  }
  ~Board() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  Board(const Board &) = delete;
  Board &operator=(const Board &) = delete;

  // PCBOARD.DAT: the version line, the USERS file and caller log in the board
  // directory, no port; given lines (1-based) replace the defaults.
  void write_dat(const std::map<int, std::string> &given = {}) const {
    std::vector<std::string> l(120, "");
    l[0] = "*** PCBoard Version 14.0 data file ***";
    l[1] = "THE SYSOP";
    l[28] = pcb + "/USERS";
    l[29] = pcb + "/CALLER";
    l[46] = pcb + "/LOGOFF";
    l[51] = "NONE";
    l[109] = "37";
    l[110] = "0";
    for (auto &[n, text] : given)
      l[std::size_t(n - 1)] = text;
    std::string out;
    for (auto &s : l)
      out += s + "\r\n";
    write_all(pcb + "/PCBOARD.DAT", out);
  }

  std::string sys_bytes(const Caller &c) const {
    std::string b(128, ' ');
    b.replace(0, 2, "-1");
    b[11] = c.graphics;
    b.replace(13, 5, "19200");
    b.replace(18, 5, padded(c.connect, 5));
    b.replace(23, 2, c.record < 0 ? std::string("-1") : le16(c.record));
    b.replace(25, 15, padded(c.first, 15));
    int minute = c.logon_minute;
    if (minute < 0) {
      std::time_t t = std::time(nullptr);
      std::tm tm = *std::localtime(&t);
      minute = tm.tm_hour * 60 + tm.tm_min;
    }
    b.replace(52, 2, le16(minute));
    b.replace(54, 2, le16(0));
    char hhmm[8];
    std::snprintf(hhmm, sizeof hhmm, "%02d:%02d", minute / 60 % 24, minute % 60);
    b.replace(56, 5, hhmm);
    b.replace(61, 2, le16(c.time_allowed));
    b.replace(76, 4, le16(0) + le16(0));
    b.replace(84, 25, padded(c.full, 25));
    return b;
  }
  void write_sys(const Caller &c) const { write_all(pcb + "/PCBOARD.SYS", sys_bytes(c)); }

  void write_users(const std::vector<PcbUser> &users) const {
    std::string out;
    for (const PcbUser &u : users) {
      std::string r(400, '\0');
      r.replace(0, 25, padded(u.name, 25));
      r[107] = char(u.security);
      r[110] = 23; // page length
      out += r;
    }
    write_all(pcb + "/USERS", out);
  }

  // VELMORAN.CNF: interface, WorkDir, UserFile, Security, MaxReport.
  void write_config(int security, int max_report, std::string work_dir = "") const {
    if (work_dir.empty())
      work_dir = work;
    write_all(dir + "/VELMORAN.CNF", "BIOS\r\n" + work_dir + "\r\nVELMORAN.USR\r\n" +
                                         std::to_string(security) + "\r\n" +
                                         std::to_string(max_report) + "\r\nVELMORAN.LOG\r\nN\r\n");
  }

  // VELMORAN.DB: a real archive holding the manufacturer list A.0.
  void write_db() const {
    write_all(work + "/A.0", "ACME MOTORS\r\n");
    std::string cmd = "cd '" + work + "' && zip -q '" + dir + "/VELMORAN.DB' A.0 && rm A.0";
    if (std::system(cmd.c_str()) != 0)
      write_all(dir + "/VELMORAN.DB", "not an archive");
  }

  // A whole board for a caller.
  void write_all_files(const Caller &c, int security = 0, int max_report = 0) const {
    write_dat();
    write_sys(c);
    write_users({{"SYSOP", 100}, {c.full, 10}});
    write_config(security, max_report);
    write_db();
  }
};

// The interpreter COMSPEC names: the built velmcmd when it is there.
inline std::string interpreter() {
  std::string built = std::string(VELMORAN_BUILD_DIR) + "/shell/velmcmd";
  return exists(built) ? built : std::string("/bin/true");
}
inline std::string door_program() {
  return std::string(VELMORAN_BUILD_DIR) + "/door/velmoran";
}

struct DoorRun {
  int exit_code = -1; // -1: ended by a signal or killed at the deadline
  bool timed_out = false;
  std::string screen; // the local screen as the door left it
  double seconds = 0;
};

struct Options {
  std::vector<std::string> args = {};
  std::string keys = {};                       // the local keys there from the start
  std::map<std::string, std::string> env = {}; // added; a value "\x01" unsets the variable
  // Keys typed once the screen shows a text (through a FIFO, in this order).
  std::vector<std::pair<std::string, std::string>> answers = {};
  int deadline_s = 60;
  // Called once the door runs (with a FIFO for keys): gets the door's pid and the
  // FIFO's descriptor for writing.
  std::function<void(pid_t, int)> during = {};
};

// Waits until the screen dump shows the text (or the deadline passes).
inline bool wait_for_screen(const Board &b, std::string_view text, int deadline_s = 30) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(deadline_s);
  std::string dump = b.dir + "/screen.txt";
  while (std::chrono::steady_clock::now() < deadline) {
    if (read_all(dump).find(text) != std::string::npos)
      return true;
    poll(nullptr, 0, 20); // the door writes its screen on every redraw
  }
  return false;
}

// Opens the key FIFO for writing once the door has opened it for reading.
inline int open_fifo_writer(const std::string &path, int deadline_s) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(deadline_s);
  while (std::chrono::steady_clock::now() < deadline) {
    int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
      return fd;
    poll(nullptr, 0, 10); // no reader yet
  }
  return -1;
}

// Runs velmoran in the board's directory with standard input and output away from any
// terminal, and waits for it to end (killing it at the deadline).
inline DoorRun run_door(const Board &b, const Options &o) {
  DoorRun run;
  std::string keys = b.dir + "/keys";
  std::string dump = b.dir + "/screen.txt";
  unlink(keys.c_str());
  unlink(dump.c_str());
  const bool fifo = !o.answers.empty() || bool(o.during);
  if (fifo)
    mkfifo(keys.c_str(), 0600);
  else
    write_all(keys, o.keys);

  int done[2];
  if (pipe(done) != 0)
    return run;
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(b.dir.c_str()) != 0)
      _exit(120);
    setenv("COMSPEC", interpreter().c_str(), 1);
    setenv("VELMORAN_LOCAL_KEYS", keys.c_str(), 1);
    setenv("VELMORAN_SCREEN_DUMP", dump.c_str(), 1);
    unsetenv("ZELDEBUG");
    for (auto &[k, v] : o.env) {
      if (v == "\x01")
        unsetenv(k.c_str());
      else
        setenv(k.c_str(), v.c_str(), 1);
    }
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(done[1], 1);
    dup2(null_fd, 2);
    close(done[0]);
    std::vector<char *> argv;
    std::string program = door_program();
    argv.push_back(program.data());
    std::vector<std::string> args = o.args;
    for (std::string &a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(121);
  }
  close(done[1]);
  if (fifo) {
    int fd = open_fifo_writer(keys, o.deadline_s);
    if (fd >= 0) {
      if (!o.keys.empty()) {
        EXPECT_EQ(ssize_t(o.keys.size()), write(fd, o.keys.data(), o.keys.size()));
      }
      for (auto &[text, typed] : o.answers) {
        EXPECT_TRUE(wait_for_screen(b, text)) << "never shown: " << text;
        EXPECT_EQ(ssize_t(typed.size()), write(fd, typed.data(), typed.size()));
      }
      if (o.during)
        o.during(pid, fd);
      close(fd);
    }
  }
  // The pipe reads as ended once the door (and anything it started) has exited.
  pollfd p{done[0], POLLIN, 0};
  auto deadline = start + std::chrono::seconds(o.deadline_s);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      run.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    int n = poll(&p, 1, int(left));
    if (n > 0) {
      char buf[256];
      ssize_t r = read(done[0], buf, sizeof buf);
      if (r <= 0)
        break;
    } else if (n < 0 && errno != EINTR) {
      break;
    }
  }
  close(done[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (WIFEXITED(status))
    run.exit_code = WEXITSTATUS(status);
  run.screen = read_all(dump);
  return run;
}

inline bool has(const std::string &haystack, std::string_view needle) {
  return haystack.find(needle) != std::string::npos;
}

// The caller log as its 62-character texts, trailing blanks removed.
inline std::vector<std::string> caller_log(const Board &b) {
  std::string log = read_all(b.pcb + "/CALLER");
  std::vector<std::string> lines;
  for (std::size_t at = 0; at + 64 <= log.size(); at += 64) {
    std::string t = log.substr(at, 62);
    while (!t.empty() && t.back() == ' ')
      t.pop_back();
    lines.push_back(t);
  }
  return lines;
}

} // namespace spine
