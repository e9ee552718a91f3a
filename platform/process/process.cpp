// Starting an outside program and waiting for it: fork, exec and wait, the child's
// standard files and signal actions, and the pipe that reports a failed exec.
#include "platform/process/process.h"

#include "platform/dos/dos_errors.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace process {

namespace {

// Signals the child starts with at their default action.
constexpr int child_default_signals[] = {SIGINT, SIGQUIT, SIGPIPE, SIGHUP, SIGTERM};

// In the child: standard input, output and error on /dev/null.
void child_null_files() {
  int null_fd = ::open("/dev/null", O_RDWR);
  if (null_fd < 0)
    return;
  for (int fd = 0; fd <= 2; ++fd)
    ::dup2(null_fd, fd);
  if (null_fd > 2)
    ::close(null_fd);
}

// In the child: everything up to the exec. A failed exec writes its errno to the
// report pipe, which a successful one closes (the pipe is close-on-exec).
[[noreturn]] void run_child(const std::string &program, char *const *argv, StandardFiles files,
                            int report_fd) {
  for (int sig : child_default_signals)
    ::signal(sig, SIG_DFL);
  if (files == StandardFiles::null_device)
    child_null_files();
  ::execv(program.c_str(), argv);
  int err = errno;
  ssize_t ignored = ::write(report_fd, &err, sizeof err);
  (void)ignored;
  ::_exit(127);
}

// The 16-bit exit code of a wait status.
std::uint16_t exit_code_of(int status) {
  if (WIFEXITED(status))
    return std::uint16_t(ended_normally << 8 | (WEXITSTATUS(status) & 0xFF));
  if (WIFSIGNALED(status))
    return std::uint16_t(ended_by_signal << 8 | (WTERMSIG(status) & 0xFF));
  return 0;
}

} // namespace

SpawnResult spawn_and_wait(const std::string &program, const std::vector<std::string> &args,
                           StandardFiles files) {
  SpawnResult result;
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(program.c_str()));
  for (const std::string &a : args)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    result.start_error = dos_errors::from_last_errno();
    return result;
  }
  // While the child runs, the sysop's Ctrl-C and Ctrl-\ belong to it, not the parent.
  struct sigaction ignore, old_int, old_quit;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &old_int);
  ::sigaction(SIGQUIT, &ignore, &old_quit);

  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    run_child(program, argv.data(), files, report[1]);
  }
  ::close(report[1]);
  if (pid < 0) {
    result.start_error = dos_errors::from_last_errno();
    ::close(report[0]);
  } else {
    int err = 0;
    ssize_t n;
    do
      n = ::read(report[0], &err, sizeof err);
    while (n < 0 && errno == EINTR);
    ::close(report[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (n == sizeof err)
      result.start_error = dos_errors::from_errno(err);
    else
      result.exit_code = exit_code_of(status);
  }
  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGQUIT, &old_quit, nullptr);
  return result;
}

} // namespace process
