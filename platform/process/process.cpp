// Starting outside programs and waiting for them: posix_spawn with the child's standard
// files, passed descriptors, environment and signal actions, captured output, waits.
#include "platform/process/process.h"

#include "platform/dos/dos_errors.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace process {

namespace {

int error_value = 0;

// Signals the child starts with at their default action.
constexpr int child_default_signals[] = {SIGINT, SIGQUIT, SIGPIPE, SIGHUP, SIGTERM};

std::vector<char *> c_argv(const std::vector<std::string> &argv) {
  std::vector<char *> out;
  for (const std::string &a : argv)
    out.push_back(const_cast<char *>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

// Copies of our descriptors made for one start: close-on-exec, so the child loses them
// at its exec once its own numbers are set, and closed here once it has started.
struct Staged {
  std::vector<int> fds;
  Staged() = default;
  Staged(const Staged &) = delete;
  Staged &operator=(const Staged &) = delete;
  ~Staged() {
    for (int fd : fds)
      ::close(fd);
  }
};

bool contains(const std::vector<int> &numbers, int fd) {
  for (int n : numbers)
    if (n == fd)
      return true;
  return false;
}

// A close-on-exec copy of fd at the lowest free number that is no target of the child,
// so that no move in the child overwrites it; -1 (with the error) when none is free.
// Numbers below the descriptor limit are all that is used.
int stage(int fd, const std::vector<int> &targets, Staged &staged) {
  std::vector<int> held; // free targets taken meanwhile, so the next copy goes past them
  int copy;
  for (;;) {
    copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0 || !contains(targets, copy))
      break;
    held.push_back(copy);
  }
  const int failure = copy < 0 ? errno : 0;
  for (int h : held)
    ::close(h);
  if (copy < 0) {
    error_value = dos_errors::from_errno(failure);
    return -1;
  }
  staged.fds.push_back(copy);
  return copy;
}

struct Move {
  int from, to;
};

// Puts the child's standard files and passed descriptors in place: the standard files
// first, then the passed ones, each a move in turn. A source that an earlier move
// overwrites (a command's output on descriptor 0, say) is copied to a free number
// first; so is every passed descriptor, so that its move clears a close-on-exec flag
// even when it keeps its number. False (with the error) when no number is free.
bool add_descriptors(posix_spawn_file_actions_t &actions, const Spawn &s, Staged &staged) {
  std::vector<int> targets = {0, 1, 2};
  std::vector<Move> moves;
  if (!s.null_device) {
    const int sources[3] = {s.in, s.out, s.err};
    for (int i = 0; i < 3; ++i)
      if (sources[i] != i)
        moves.push_back({sources[i], i});
  }
  const std::size_t standard_moves = moves.size();
  for (const PassedDescriptor &p : s.handover.descriptors) {
    targets.push_back(p.child_fd);
    moves.push_back({p.from, p.child_fd});
  }
  for (std::size_t i = 0; i < moves.size(); ++i) {
    bool copy = i >= standard_moves;
    for (std::size_t j = 0; j < i && !copy; ++j)
      copy = moves[j].to == moves[i].from;
    if (copy && (moves[i].from = stage(moves[i].from, targets, staged)) < 0)
      return false;
  }
  if (s.null_device) {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
  }
  for (const Move &m : moves)
    posix_spawn_file_actions_adddup2(&actions, m.from, m.to);
  for (int fd : s.close_in_child)
    if (!contains(targets, fd))
      posix_spawn_file_actions_addclose(&actions, fd);
  return true;
}

// The child's environment: ours, with the handover's variables set over it. The
// strings live in storage until the start.
std::vector<char *> child_environment(const std::vector<EnvironmentEntry> &set,
                                      std::vector<std::string> &storage) {
  std::vector<char *> out;
  for (char **e = environ; *e; ++e) {
    const std::string_view entry = *e;
    const std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const EnvironmentEntry &v : set)
      replaced = replaced || v.name == name;
    if (!replaced)
      out.push_back(*e);
  }
  storage.clear();
  storage.reserve(set.size());
  for (const EnvironmentEntry &v : set)
    storage.push_back(v.name + "=" + v.value);
  for (std::string &entry : storage)
    out.push_back(entry.data());
  out.push_back(nullptr);
  return out;
}

// The signals this process ignores now, from its status (SigIgn, a mask of signals 1-64
// in hex): one read in place of a query of each signal. False when it cannot be read.
bool ignored_now(std::uint64_t &mask) {
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  char text[4096];
  std::size_t got = 0;
  ssize_t n;
  while (got < sizeof text - 1 &&
         ((n = ::read(fd, text + got, sizeof text - 1 - got)) > 0 || (n < 0 && errno == EINTR)))
    got += n > 0 ? std::size_t(n) : 0;
  ::close(fd);
  text[got] = '\0';
  const char *line = std::strstr(text, "\nSigIgn:");
  if (!line)
    return false;
  char *end = nullptr;
  mask = std::strtoull(line + 8, &end, 16);
  return end != line + 8;
}

// The child's signals: the defaults it must start with, and no signal blocked. posix_spawn's
// child visits every signal; one in the default set costs it one call, any other a query
// and, unless ignored, a reset. So every signal that is not ignored here goes into the set
// too (a handled one gets its default at exec anyway), and an ignored one (other than
// those above) stays ignored, as exec keeps it.
void set_child_signals(posix_spawnattr_t &attr) {
  sigset_t defaults, none;
  sigemptyset(&defaults);
  std::uint64_t ignored = 0;
  if (ignored_now(ignored))
    for (int sig = 1; sig < NSIG && sig <= 64; ++sig)
      if (sig != SIGKILL && sig != SIGSTOP && !(ignored >> (sig - 1) & 1))
        sigaddset(&defaults, sig); // refuses the C library's own signals, which it keeps
  for (int sig : child_default_signals)
    sigaddset(&defaults, sig);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

// Waits for the child and gives its wait status; false when there is none to wait for.
bool wait_status(int pid, int &status) {
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR)
      return false;
  return true;
}

// The interpreter's form of an exit: the code, or 128 + the signal.
int code_of(int status) {
  if (WIFEXITED(status))
    return WEXITSTATUS(status);
  if (WIFSIGNALED(status))
    return 128 + WTERMSIG(status);
  return 255;
}

// The 16-bit exit code of a wait status: termination type and code.
std::uint16_t exit_code_of(int status) {
  if (WIFEXITED(status))
    return std::uint16_t(ended_normally << 8 | (WEXITSTATUS(status) & 0xFF));
  if (WIFSIGNALED(status))
    return std::uint16_t(ended_by_signal << 8 | (WTERMSIG(status) & 0xFF));
  return 0;
}

// Moves what the pipe holds now to sink; false at its end (or on an error).
bool read_available(int fd, OutputSink sink) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      if (sink)
        sink(std::string_view(buffer, std::size_t(n)));
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

// Reads the child's output until the pipe ends or the child has ended and nothing more
// is readable (a background program may keep the pipe open for ever).
void pump_output(int pid, int fd, OutputSink sink) {
  const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
  for (;;) {
    pollfd p[2] = {{fd, POLLIN, 0}, {pidfd, POLLIN, 0}};
    const int n = ::poll(p, pidfd >= 0 ? 2 : 1, -1);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      break;
    if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) && !read_available(fd, sink))
      break;
    if (pidfd >= 0 && (p[1].revents & POLLIN)) {
      read_available(fd, sink); // the last bytes it wrote before it ended
      break;
    }
  }
  if (pidfd >= 0)
    ::close(pidfd);
}

} // namespace

int last_error() {
  return error_value;
}

int start(const Spawn &s) {
  Staged staged;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!add_descriptors(actions, s, staged)) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  set_child_signals(attr);

  std::vector<char *> argv = c_argv(s.argv);
  std::vector<std::string> storage;
  std::vector<char *> envp;
  if (!s.handover.environment.empty())
    envp = child_environment(s.handover.environment, storage);
  pid_t pid = -1;
  // posix_spawn reports a failed exec (a missing or forbidden program) as its result.
  int rc = posix_spawn(&pid, s.path.c_str(), &actions, &attr, argv.data(),
                       envp.empty() ? environ : envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  error_value = dos_errors::from_errno(rc);
  return rc == 0 ? int(pid) : -1;
}

int wait_exit(int pid) {
  int status = 0;
  return wait_status(pid, status) ? code_of(status) : 255;
}

bool wait_exit_within(int pid, int ms, int &code) {
  int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    int n;
    do
      n = ::poll(&p, 1, ms);
    while (n < 0 && errno == EINTR);
    ::close(pidfd);
    if (n == 0)
      return false;
  }
  int status = 0;
  pid_t r;
  do
    r = ::waitpid(pid, &status, pidfd >= 0 ? 0 : WNOHANG);
  while (r < 0 && errno == EINTR);
  if (r == 0)
    return false;
  code = r < 0 ? 255 : code_of(status);
  return true;
}

int stop(int pid, int grace_ms) {
  ::kill(pid, SIGTERM);
  int code = 0;
  if (wait_exit_within(pid, grace_ms, code))
    return code;
  ::kill(pid, SIGKILL);
  return wait_exit(pid);
}

bool socket_pair(int fds[2]) {
  bool ok = ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0;
  error_value = ok ? 0 : dos_errors::from_last_errno();
  return ok;
}

SpawnResult spawn_and_wait(const std::string &program, const std::vector<std::string> &args,
                           StandardFiles files, OutputSink sink, const Handover &handover) {
  Spawn s;
  s.path = program;
  s.handover = handover;
  s.argv.push_back(program);
  s.argv.insert(s.argv.end(), args.begin(), args.end());
  s.null_device = files == StandardFiles::null_device;
  int output[2] = {-1, -1};
  int null_input = -1;
  if (files == StandardFiles::captured) {
    null_input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_input < 0 || ::pipe2(output, O_CLOEXEC) != 0) {
      SpawnResult failed;
      failed.start_error = dos_errors::from_last_errno();
      if (null_input >= 0)
        ::close(null_input);
      return failed;
    }
    ::fcntl(output[0], F_SETFL, O_NONBLOCK);
    s.in = null_input;
    s.out = s.err = output[1];
  }

  // While the child runs, the sysop's Ctrl-C and Ctrl-\ belong to it, not the parent.
  struct sigaction ignore = {}, old_int, old_quit;
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &old_int);
  ::sigaction(SIGQUIT, &ignore, &old_quit);

  SpawnResult result;
  int pid = start(s);
  if (output[1] >= 0) {
    ::close(output[1]); // the child's copy alone keeps the pipe open
    ::close(null_input);
    if (pid >= 0)
      pump_output(pid, output[0], sink);
    ::close(output[0]);
  }
  int status = 0;
  if (pid < 0)
    result.start_error = error_value;
  else if (wait_status(pid, status))
    result.exit_code = exit_code_of(status);

  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGQUIT, &old_quit, nullptr);
  return result;
}

} // namespace process
