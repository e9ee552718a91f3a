// Starting outside programs for the interpreter: spawn with the command's streams, wait
// (optionally with a time limit), stop a child, socket pairs, and handing over to a shell.
#include "shell/process.h"

#include <cerrno>
#include <csignal>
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

std::vector<char *> c_argv(const std::vector<std::string> &argv) {
  std::vector<char *> out;
  for (const std::string &a : argv)
    out.push_back(const_cast<char *>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

int code_of(int status) {
  if (WIFEXITED(status))
    return WEXITSTATUS(status);
  if (WIFSIGNALED(status))
    return 128 + WTERMSIG(status);
  return 255;
}
} // namespace

int last_error() {
  return error_value;
}

int start(const Spawn &s) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Each stream is put in place in turn. Only when a later stream's source is an earlier
  // stream's number (a command's output on descriptor 0, say) do they all pass through
  // high numbers first, so that no source is overwritten before it is used.
  int sources[3] = {s.in, s.out, s.err};
  bool clash = sources[1] == 0 || sources[2] == 0 || sources[2] == 1;
  const int stage = 1000;
  for (int i = 0; i < 3; ++i)
    if (clash && sources[i] != i) {
      posix_spawn_file_actions_adddup2(&actions, sources[i], stage + i);
      sources[i] = stage + i;
    }
  for (int i = 0; i < 3; ++i)
    if (sources[i] != i) {
      posix_spawn_file_actions_adddup2(&actions, sources[i], i);
      if (clash)
        posix_spawn_file_actions_addclose(&actions, sources[i]);
    }
  for (int fd : s.close_in_child)
    if (fd > 2)
      posix_spawn_file_actions_addclose(&actions, fd);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP})
    sigaddset(&defaults, sig);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char *> argv = c_argv(s.argv);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, s.path.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  error_value = rc;
  return rc == 0 ? int(pid) : -1;
}

int wait_exit(int pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR)
      return 255;
  return code_of(status);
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
  error_value = ok ? 0 : errno;
  return ok;
}

void ignore_interrupts() {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT})
    ::sigaction(sig, &ignore, nullptr);
}

void replace_with(const std::string &path, const std::vector<std::string> &argv) {
  std::vector<char *> args = c_argv(argv);
  ::execv(path.c_str(), args.data());
  error_value = errno;
}

} // namespace process
