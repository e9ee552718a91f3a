// Outside programs: run_command starts the command interpreter named by COMSPEC
// and waits for it; halt_program ends the door at once, leaving nothing set behind.
#include "runtime/outside.h"

#include "common/short_text.h"
#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_names.h"
#include "runtime/local_screen.h"
#include "runtime/startup.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace outside {

namespace {

// The command tail as the interpreter's argument words: split on blanks, as a DOS
// program's start-up code splits its tail.
std::vector<std::string> tail_words(std::string_view tail) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < tail.size()) {
    while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\t'))
      ++i;
    std::size_t start = i;
    while (i < tail.size() && tail[i] != ' ' && tail[i] != '\t')
      ++i;
    if (i > start)
      words.emplace_back(tail.substr(start, i - start));
  }
  return words;
}

// ---- Process helpers: fork, exec and wait ----

// In the child: standard input, output and error become /dev/null unless the
// local terminal is drawn (then the child shares the sysop's terminal). The
// caller's line never becomes the child's standard input or output.
void child_standard_files(bool terminal) {
  if (terminal)
    return;
  int null_fd = ::open("/dev/null", O_RDWR);
  if (null_fd < 0)
    return;
  for (int fd = 0; fd <= 2; ++fd)
    ::dup2(null_fd, fd);
  if (null_fd > 2)
    ::close(null_fd);
}

// Starts the program and waits. start_error is the DOS error of a failed exec.
CommandResult spawn_and_wait(const std::string &program, const std::vector<std::string> &args,
                             bool terminal) {
  CommandResult result;
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(program.c_str()));
  for (const std::string &a : args)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);

  // The child reports a failed exec through a pipe that closes on a successful one.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    result.start_error = dos_errors::from_last_errno();
    return result;
  }
  // While the child runs, the sysop's Ctrl-C and Ctrl-\ belong to it, not the door.
  struct sigaction ignore, old_int, old_quit;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &old_int);
  ::sigaction(SIGQUIT, &ignore, &old_quit);

  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGQUIT, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGHUP, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    child_standard_files(terminal);
    ::execv(program.c_str(), argv.data());
    int err = errno;
    ssize_t ignored = ::write(report[1], &err, sizeof err);
    (void)ignored;
    ::_exit(127);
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
    if (n == sizeof err) {
      result.start_error = dos_errors::from_errno(err);
    } else if (WIFEXITED(status)) {
      result.exit_code = std::uint16_t(ended_normally << 8 | (WEXITSTATUS(status) & 0xFF));
    } else if (WIFSIGNALED(status)) {
      result.exit_code = std::uint16_t(ended_by_signal << 8 | (WTERMSIG(status) & 0xFF));
    }
  }
  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGQUIT, &old_quit, nullptr);
  return result;
}

} // namespace

CommandResult run_command(std::string_view argument_text) {
  ShortText<255> tail = argument_text;
  dos_names::Resolved r = dos_names::resolve(startup::comspec.view());
  if (r.dos_error)
    return CommandResult{r.dos_error, 0};
  if (r.device != dos_names::Device::none)
    return CommandResult{dos_errors::file_not_found, 0};
  bool terminal = local_screen::terminal_active();
  local_screen::suspend_terminal();
  CommandResult result = spawn_and_wait(r.host, tail_words(tail.view()), terminal);
  local_screen::resume_terminal();
  return result;
}

void halt_program(int exit_code) {
  startup::end_program(exit_code);
}

} // namespace outside
