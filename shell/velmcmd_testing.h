// Test support for the interpreter's tests: temporary directories, small files, and
// running the real velmcmd (or another program) with a deadline, capturing its output.
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace velmcmd_testing {

inline std::string velmcmd_path() {
  const char *dir = std::getenv("VELMORAN_BUILD_DIR");
  return std::string(dir ? dir : VELMORAN_BUILD_DIR) + "/shell/velmcmd";
}

struct TempDir {
  std::string path;
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmcmd-test-XXXXXX").string();
    path = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string operator/(const std::string &name) const { return path + "/" + name; }
};

inline void write_file(const std::string &path, const std::string &data) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

inline std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool exists(const std::string &path) {
  return std::filesystem::exists(path);
}

inline std::vector<std::string> names_in(const std::string &dir) {
  std::vector<std::string> out;
  for (auto &e : std::filesystem::directory_iterator(dir))
    out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

struct Options {
  std::string cwd = {};
  std::map<std::string, std::optional<std::string>> env = {}; // nullopt removes a variable
  std::string input = {};                                     // standard input
  int in_fd = -1, out_fd = -1; // given descriptors instead of input / captured output
  std::vector<std::pair<int, int>> pass = {}; // descriptors handed down: (ours, the child's)
  int timeout_ms = 30000;
};

struct Result {
  int code = -1; // exit code; -1 when the deadline passed (the program was killed)
  std::string out, err;
  double seconds = 0;
};

// Starts the program without waiting; the caller waits with finish().
struct Running {
  pid_t pid = -1;
  int out = -1, err = -1, in = -1;
  std::chrono::steady_clock::time_point started;
};

inline std::vector<std::string> environment_with(const Options &o) {
  std::map<std::string, std::string> vars;
  for (char **e = environ; *e; ++e) {
    std::string v = *e;
    auto eq = v.find('=');
    vars[v.substr(0, eq)] = eq == std::string::npos ? "" : v.substr(eq + 1);
  }
  for (auto &[k, v] : o.env) {
    if (v)
      vars[k] = *v;
    else
      vars.erase(k);
  }
  std::vector<std::string> out;
  for (auto &[k, v] : vars)
    out.push_back(k + "=" + v);
  return out;
}

inline Running start(const std::vector<std::string> &argv, const Options &o = {}) {
  Running r;
  int out[2], err[2], in[2];
  if (::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC) || ::pipe2(in, O_CLOEXEC))
    return r;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, o.in_fd >= 0 ? o.in_fd : in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, o.out_fd >= 0 ? o.out_fd : out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  for (auto [ours, theirs] : o.pass)
    posix_spawn_file_actions_adddup2(&fa, ours, theirs);
  if (!o.cwd.empty())
    posix_spawn_file_actions_addchdir_np(&fa, o.cwd.c_str());
  std::vector<std::string> env = environment_with(o);
  std::vector<char *> envp, args;
  for (auto &e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  for (auto &a : argv)
    args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  r.started = std::chrono::steady_clock::now();
  if (posix_spawn(&r.pid, args[0], &fa, nullptr, args.data(), envp.data()) != 0)
    r.pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  ::close(err[1]);
  ::close(in[0]);
  if (!o.input.empty()) {
    ssize_t ignored = ::write(in[1], o.input.data(), o.input.size());
    (void)ignored;
  }
  ::close(in[1]);
  r.out = out[0];
  r.err = err[0];
  return r;
}

// Collects output until the program ends or the deadline passes (then it is killed).
inline Result finish(Running &r, int timeout_ms = 30000) {
  Result res;
  auto deadline = r.started + std::chrono::milliseconds(timeout_ms);
  int pidfd = int(::syscall(SYS_pidfd_open, r.pid, 0));
  bool exited = false, out_open = true, err_open = true;
  while (!exited || out_open || err_open) {
    int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                       deadline - std::chrono::steady_clock::now())
                       .count());
    if (left <= 0)
      break;
    pollfd p[3] = {{out_open ? r.out : -1, POLLIN, 0},
                   {err_open ? r.err : -1, POLLIN, 0},
                   {exited ? -1 : pidfd, POLLIN, 0}};
    if (::poll(p, 3, left) < 0 && errno != EINTR)
      break;
    char buf[4096];
    for (int i = 0; i < 2; ++i) {
      if (!p[i].revents)
        continue;
      ssize_t n = ::read(p[i].fd, buf, sizeof buf);
      if (n > 0)
        (i == 0 ? res.out : res.err).append(buf, std::size_t(n));
      else
        (i == 0 ? out_open : err_open) = false;
    }
    if (p[2].revents)
      exited = true;
  }
  int status = 0;
  if (!exited) {
    ::kill(r.pid, SIGKILL);
    ::waitpid(r.pid, &status, 0);
  } else {
    ::waitpid(r.pid, &status, 0);
    res.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  res.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - r.started).count();
  ::close(pidfd);
  ::close(r.out);
  ::close(r.err);
  return res;
}

inline Result run(const std::vector<std::string> &argv, const Options &o = {}) {
  Running r = start(argv, o);
  return finish(r, o.timeout_ms);
}

// velmcmd /C LINE in the given directory.
inline Result velmcmd(const std::string &line, const Options &o = {}) {
  return run({velmcmd_path(), "/C", line}, o);
}

} // namespace velmcmd_testing
