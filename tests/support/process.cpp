// Test support: a program's output is read to its end even when it stops reading its
// input, a passed descriptor never lands on one still to be placed, the deadline kills.
#include "tests/support/process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs a child process in two steps. start works out which standard streams need pipes, queues the
// descriptor moves as spawn actions and launches the program; finish then feeds and drains the
// pipes from one poll loop, reaps the child and fills the Outcome. Process carries the state
// between them, with -1 meaning no child or no pipe. start_on is a separate path that forks
// directly and leaves the waiting to its caller.
extern char **environ;

namespace test_support {

namespace {

std::vector<std::string> environment_of(const Command &c) {
  std::vector<std::string> env;
  // Names to be set or removed are left out of the copy first, so a new value does not stand
  // beside the inherited one; a name in both env and unset ends up set.
  for (char **e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    const bool replaced =
        c.env.count(name) > 0 || std::find(c.unset.begin(), c.unset.end(), name) != c.unset.end();
    if (!replaced)
      env.push_back(entry);
  }
  for (const auto &[name, value] : c.env)
    env.push_back(name + "=" + value);
  return env;
}

// The pointers lead into texts, which must outlive them unchanged until the spawn call; the null
// ends the list as exec expects.
std::vector<char *> pointers(std::vector<std::string> &texts) {
  std::vector<char *> p;
  for (std::string &t : texts)
    p.push_back(t.data());
  p.push_back(nullptr);
  return p;
}

// Setting the variable to -1 makes a second close harmless, and lets finish's loop and poll pass
// over that pipe.
void close_fd(int &fd) {
  if (fd >= 0)
    ::close(fd);
  fd = -1;
}

// Writes what it can of the input. A program that stops reading must not end the test
// by SIGPIPE: the signal is held back around the write and taken if it came.
ssize_t write_input(Process &p) {
  sigset_t pipe_signal, before;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
  const ssize_t w = write(p.in, p.input.data(), p.input.size());
  if (w < 0 && errno == EPIPE) {
    const timespec now{};
    // The zero timeout only collects a SIGPIPE already pending; left there, it could be delivered
    // once the old mask returns.
    sigtimedwait(&pipe_signal, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return w;
}

bool passed_at(const Command &c, int number) {
  return std::any_of(c.pass.begin(), c.pass.end(),
                     [number](const auto &p) { return p.second == number; });
}

// Copies of the descriptors to hand down, numbered above every number the child is to
// get them at (and above the standard three), so that no placing in the child
// overwrites a copy still to be placed. Closed on exec; -1 where one was not open.
std::vector<int> staged_copies(const Command &c) {
  // With numbers 3 and 5 wanted in the child, above becomes 6 and the copies are made at 6 or
  // higher.
  int above = 3;
  for (const auto &[ours, theirs] : c.pass)
    above = std::max(above, theirs + 1);
  std::vector<int> staged;
  for (const auto &[ours, theirs] : c.pass)
    staged.push_back(fcntl(ours, F_DUPFD_CLOEXEC, above));
  return staged;
}

} // namespace

Process start(const Command &c) {
  Process p;
  if (c.argv.empty())
    return p;
  const bool on_terminal = !c.terminal.empty();
  const bool pass_in = on_terminal || passed_at(c, 0), pass_out = on_terminal || passed_at(c, 1),
             pass_err = on_terminal || passed_at(c, 2);
  const bool pipe_in = c.input && !pass_in, pipe_out = c.keep_stdout && !pass_out,
             pipe_err = c.keep_stderr && !c.join_stderr && !pass_err;
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  if ((pipe_in && pipe2(in, O_CLOEXEC) != 0) || (pipe_out && pipe2(out, O_CLOEXEC) != 0) ||
      (pipe_err && pipe2(err, O_CLOEXEC) != 0))
    return p;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (on_terminal) {
    // Opened by a session leader with no terminal, the terminal becomes its controlling one.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_addopen(&fa, 0, c.terminal.c_str(), O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&fa, 0, 1);
    posix_spawn_file_actions_adddup2(&fa, 0, 2);
  }
  if (pipe_in)
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  else if (!pass_in)
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  if (pipe_out)
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  else if (!pass_out)
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  const bool err_joins_passed_out = c.keep_stderr && c.join_stderr && pass_out && !pass_err;
  if (pipe_err)
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  else if (c.keep_stderr && c.join_stderr && pipe_out)
    posix_spawn_file_actions_adddup2(&fa, out[1], 2);
  else if (!pass_err && !err_joins_passed_out)
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  // The standard streams are in place; the passed descriptors go to their numbers
  // from copies that none of these numbers can hit.
  const std::vector<int> staged = staged_copies(c);
  for (std::size_t k = 0; k < staged.size(); ++k)
    if (staged[k] >= 0 && !(on_terminal && c.pass[k].second <= 2))
      posix_spawn_file_actions_adddup2(&fa, staged[k], c.pass[k].second);
  if (err_joins_passed_out)
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
  if (!c.cwd.empty())
    posix_spawn_file_actions_addchdir_np(&fa, c.cwd.c_str());
  std::vector<std::string> args = c.argv, env = environment_of(c);
  std::vector<char *> argv = pointers(args), envp = pointers(env);
  p.started = std::chrono::steady_clock::now();
  p.deadline = p.started + c.deadline;
  const int rc = posix_spawnp(&p.pid, argv[0], &fa, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  for (int fd : staged)
    if (fd >= 0)
      ::close(fd);
  close_fd(in[0]);
  close_fd(out[1]);
  close_fd(err[1]);
  p.in = in[1];
  p.out = out[0];
  p.err = err[0];
  if (rc != 0) {
    p.pid = -1;
    close_fd(p.in);
    close_fd(p.out);
    close_fd(p.err);
    return p;
  }
  p.input = c.input.value_or("");
  if (p.in >= 0)
    fcntl(p.in, F_SETFL, O_NONBLOCK);
  if (p.in >= 0 && p.input.empty())
    close_fd(p.in);
  return p;
}

Outcome finish(Process &p) {
  Outcome r;
  if (p.pid < 0)
    return r;
  while (p.in >= 0 || p.out >= 0 || p.err >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          p.deadline - std::chrono::steady_clock::now())
                          .count();
    // Less than a millisecond left rounds to 0 and counts as expired. The loop must be left here,
    // since something the program started may still hold the pipes open.
    if (left <= 0) {
      r.timed_out = true;
      kill(p.pid, SIGKILL);
      break;
    }
    pollfd fds[3] = {{p.in, POLLOUT, 0}, {p.out, POLLIN, 0}, {p.err, POLLIN, 0}};
    const int n = poll(fds, 3, static_cast<int>(left));
    if (n < 0 && errno != EINTR)
      break;
    if (n <= 0)
      continue;
    if (fds[0].revents) {
      const ssize_t w = write_input(p);
      if (w > 0)
        p.input.erase(0, static_cast<std::size_t>(w));
      // EAGAIN keeps the rest for the next round; another error, such as EPIPE, gives up the input
      // so that the pipe is closed below.
      if (w < 0 && errno != EAGAIN)
        p.input.clear();
      if (p.input.empty())
        close_fd(p.in);
    }
    for (int k : {1, 2}) {
      if (!fds[k].revents)
        continue;
      char buffer[4096];
      const ssize_t got = read(fds[k].fd, buffer, sizeof buffer);
      if (got > 0)
        (k == 1 ? r.output : r.error).append(buffer, static_cast<std::size_t>(got));
      else if (got == 0 || errno != EINTR)
        close_fd(k == 1 ? p.out : p.err);
    }
  }
  close_fd(p.in);
  close_fd(p.out);
  close_fd(p.err);
  int status = 0;
  while (waitpid(p.pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A second finish on the same Process now returns at once instead of waiting for a pid already
  // reaped.
  p.pid = -1;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - p.started).count();
  if (WIFEXITED(status))
    r.status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    r.signal = WTERMSIG(status);
  return r;
}

Outcome run(const Command &c) {
  Process p = start(c);
  return finish(p);
}

namespace {

// A program's words and environment made ready before a fork: a child of a process with
// threads may only make async-signal-safe calls (another thread may have held the allocator
// or the environment's lock at the fork, and the child would wait on it for ever).
struct ReadyExec {
  std::vector<std::string> args, env;
  std::vector<char *> argv, envp;
  ReadyExec(const std::vector<std::string> &words, const std::map<std::string, std::string> &set)
      : args(words), env(environment_of({.argv = words, .env = set})), argv(pointers(args)),
        envp(pointers(env)) {}
  // In the forked child: becomes the program, or ends with 127.
  [[noreturn]] void exec() {
    if (argv[0])
      execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
};

} // namespace

void exec_command(const Command &c) {
  if (c.argv.empty())
    _exit(127);
  if (!c.cwd.empty() && chdir(c.cwd.c_str()) != 0)
    _exit(126);
  std::vector<std::string> args = c.argv, env = environment_of(c);
  std::vector<char *> argv = pointers(args), envp = pointers(env);
  execvpe(argv[0], argv.data(), envp.data());
  _exit(127);
}

std::string shell_quoted(const std::string &word) {
  std::string q = "'";
  for (const char ch : word)
    q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return q + "'";
}

std::string shell_line(const Command &c, const std::string &assignments) {
  std::string line = c.cwd.empty() ? "" : "cd " + shell_quoted(c.cwd) + " && ";
  line += "env";
  for (const std::string &name : c.unset)
    if (!c.env.count(name))
      line += " -u " + shell_quoted(name);
  for (const auto &[name, value] : c.env)
    line += " " + shell_quoted(name + "=" + value);
  if (!assignments.empty())
    line += " " + assignments;
  for (const std::string &word : c.argv)
    line += " " + shell_quoted(word);
  return line;
}

pid_t start_on(const std::vector<std::string> &argv, int fd, const std::string &dir) {
  ReadyExec ready(argv, {});
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fd, 0);
    dup2(fd, 1);
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 2);
    if (chdir(dir.c_str()) != 0)
      _exit(126);
    ready.exec();
  }
  return pid;
}

pid_t start_on_terminal(const std::vector<std::string> &argv, const std::string &tty,
                        const std::string &term) {
  ReadyExec ready(argv, {{"TERM", term}});
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int fd = open(tty.c_str(), O_RDWR);
    ioctl(fd, TIOCSCTTY, 0);
    for (int to : {0, 1, 2})
      dup2(fd, to);
    ready.exec();
  }
  return pid;
}

} // namespace test_support
