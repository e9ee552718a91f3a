// The start-up file is ours, made in the temporary folder and removed when the shell ends; it
// reads the sysop's own .bashrc or ENV file first. A shell a signal ended gives 128 + signal.
#include "shell/sysop_shell.h"

#include "platform/dos/host_file.h"
#include "platform/process/process.h"
#include "shell/host_io.h"

#include <vector>

namespace sysop_shell {

namespace {

// The sysop's own ENV file, kept for the start-up file to read.
constexpr const char *saved_env = "VELMCMD_SYSOP_ENV";

bool is_bash(const std::string &path) {
  const std::size_t slash = path.find_last_of('/');
  return path.substr(slash == std::string::npos ? 0 : slash + 1) == "bash";
}

// A start-up file of ours in the temporary folder; empty when none could be written.
std::string write_rc(bool bash) {
  std::string dir = host_file::environment("TMPDIR");
  if (dir.empty())
    dir = "/tmp";
  std::string path;
  const int fd = host_file::create_temp_beside(dir + "/rc", "velmcmd-rc", path);
  if (fd < 0)
    return {};
  const std::string text = rc_text(bash);
  const bool written = host_file::write(fd, text.data(), text.size()) == long(text.size());
  host_file::close(fd);
  if (!written) {
    host_file::remove(path);
    return {};
  }
  return path;
}

} // namespace

std::string rc_text(bool bash) {
  std::string own = bash ? "[ -f ~/.bashrc ] && . ~/.bashrc\n"
                         : "[ -n \"$" + std::string(saved_env) + "\" ] && . \"$" + saved_env +
                               "\"\nunset " + saved_env + "\n";
  return "# Written by velmcmd for the door's sysop shell: EXIT returns to the door.\n" + own +
         "EXIT() { exit \"$@\"; }\n";
}

int run() {
  const std::string env_shell = host_file::environment("SHELL");
  const std::string shell = env_shell.empty() ? "/bin/sh" : env_shell;
  const bool bash = is_bash(shell);
  const std::string rc = write_rc(bash);
  std::vector<std::string> args = {"-i"};
  process::Handover handover;
  if (!rc.empty()) {
    if (bash) {
      args = {"--rcfile", rc, "-i"};
    } else {
      // Interactive POSIX shells (dash, ksh, mksh, busybox sh) read the file ENV names.
      handover.environment.push_back({saved_env, host_file::environment("ENV")});
      handover.environment.push_back({"ENV", rc});
    }
  }
  const process::SpawnResult r =
      process::spawn_and_wait(shell, args, process::StandardFiles::inherit, nullptr, handover);
  if (!rc.empty())
    host_file::remove(rc);
  if (r.start_error != 0) {
    host_io::print(2, "velmcmd: cannot start " + shell + "\n");
    return 1;
  }
  const int code = r.exit_code & 0xFF;
  return (r.exit_code >> 8) == process::ended_by_signal ? 128 + code : code;
}

} // namespace sysop_shell
